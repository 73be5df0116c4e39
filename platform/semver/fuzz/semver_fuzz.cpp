// The SemVer parser against the grammar's own regular expression, on each line of the input;
// an accepted version prints back as its text, and precedence between the lines is a weak order.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "semver/semver.h"

namespace {

// The grammar of Semantic Versioning 2.0.0 as one regular expression (semver.org's own).
const std::regex& grammar() {
  static const std::regex re(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
      R"((?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
      R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)",
      std::regex::ECMAScript | std::regex::optimize);
  return re;
}

// Whether a core number of an accepted text fits in 64 bits.
bool fits(const std::string& digits) {
  static const std::string max = "18446744073709551615";
  return digits.size() < max.size() || (digits.size() == max.size() && digits <= max);
}

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

int sign(std::weak_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // std::regex recurses per character; long lines would measure the oracle, not the parser.
  if (size > 512) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<semver::Version> versions;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string line(input.substr(start, end - start));
    auto parsed = semver::parse(line);
    std::smatch m;
    const bool grammatical = std::regex_match(line, m, grammar());
    const bool representable =
        grammatical && fits(m[1].str()) && fits(m[2].str()) && fits(m[3].str());
    if (parsed.ok() != representable) fail(parsed.ok() ? "accepted" : "rejected", line);
    if (parsed.ok()) {
      if (parsed->to_string() != line) fail("prints back differently", line);
      versions.push_back(std::move(parsed).value());
    }
    if (end >= input.size()) break;
    start = end + 1;
  }
  for (const auto& a : versions) {
    if (sign(a <=> a) != 0) fail("not equivalent to itself", a.to_string());
    for (const auto& b : versions) {
      if (sign(a <=> b) != -sign(b <=> a)) fail("precedence not antisymmetric", a.to_string());
      for (const auto& c : versions) {
        if (sign(a <=> b) <= 0 && sign(b <=> c) <= 0 && sign(a <=> c) > 0) {
          fail("precedence not transitive", a.to_string() + " " + b.to_string() + " " +
                                                c.to_string());
        }
      }
    }
  }
  return 0;
}
