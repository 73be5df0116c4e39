#pragma once
// Text crossing to and from UTF-16 systems (Windows) and small UTF-8 helpers.

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// UTF-8 to UTF-16; invalid UTF-8 sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// Decodes one code point at text[pos], advancing pos; invalid input gives
// U+FFFD and advances by the length of the maximal invalid subpart.
char32_t next_code_point(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t cp);

// Unicode White_Space property.
bool is_white_space(char32_t cp);

}  // namespace base
