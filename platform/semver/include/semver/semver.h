#pragma once
// Semantic Versioning 2.0.0: strict parsing and precedence.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, in order
  std::vector<std::string> build;  // build metadata identifiers, in order

  std::string to_string() const;

  // Every part equal, build metadata included.
  friend bool operator==(const Version&, const Version&) = default;
};

// Precedence: build metadata is ignored, so versions that differ only in it
// are equivalent without being equal.
std::weak_ordering operator<=>(const Version& a, const Version& b);

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" exactly, nothing around it; numbers of the
// core and numeric pre-release identifiers without leading zeros.
base::Result<Version> parse(std::string_view text);

}  // namespace semver
