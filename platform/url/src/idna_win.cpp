// UTS #46 mapping through IdnToAscii (Windows).

#include <windows.h>

#include <climits>

#include "base/utf.h"
#include "internal.h"

namespace url::detail {

// Converts the label to UTF-16 and calls IdnToAscii twice: first with no buffer to get the needed
// length, then into a buffer of that size, trimmed to the count written. An empty label, one over
// INT_MAX units, or a failure of either call gives nullopt.
std::optional<std::string> platform_to_ascii(std::string_view utf8_label) {
  const std::u16string input = base::utf8_to_utf16(utf8_label);
  if (input.empty() || input.size() > INT_MAX) return std::nullopt;
  const DWORD flags = 0;
  const auto* in = reinterpret_cast<LPCWSTR>(input.data());
  const int in_size = static_cast<int>(input.size());
  const int size = IdnToAscii(flags, in, in_size, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::u16string output(static_cast<std::size_t>(size), u'\0');
  const int written = IdnToAscii(flags, in, in_size, reinterpret_cast<LPWSTR>(output.data()), size);
  if (written <= 0) return std::nullopt;
  output.resize(static_cast<std::size_t>(written));
  return base::utf16_to_utf8(output);
}

}  // namespace url::detail
