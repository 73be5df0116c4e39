// UTS #46 mapping through libidn2 (Linux).

#include <idn2.h>

#include "internal.h"

namespace url::detail {

std::optional<std::string> platform_to_ascii(std::string_view utf8_label) {
  // libidn2 reads a NUL-terminated string; a NUL in the label would fail the domain anyway.
  if (utf8_label.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string input(utf8_label);
  char* output = nullptr;
  if (idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL) != IDN2_OK) {
    return std::nullopt;
  }
  std::string result(output);
  idn2_free(output);
  return result;
}

}  // namespace url::detail
