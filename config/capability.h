#pragma once
// The capability's literals: the window it names and the origins it allows.

#include <array>
#include <optional>
#include <string>

#ifndef ZENTROVA_VENDOR_HOST
#error "ZENTROVA_VENDOR_HOST must be defined by the build"
#endif

namespace zentrova {

struct CapabilityLiterals {
  // The vendor's host, the same as in the main window's address.
  std::string host = ZENTROVA_VENDOR_HOST;
  std::string window_label = "main";
  // Replaces the text of the last remote pattern of the table's last key. Tests use it to make
  // one compilation fail after everything else has been built.
  std::optional<std::string> last_key_pattern_override;

  // The four remote URL patterns, in entry order.
  std::array<std::string, 4> remote_patterns() const {
    return {"https://" + host, "https://" + host + "/*", "https://www." + host,
            "https://www." + host + "/*"};
  }
};

}  // namespace zentrova
