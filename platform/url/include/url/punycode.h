#pragma once
// Punycode (RFC 3492) with the IDNA parameters; labels without the "xn--" prefix.

#include <optional>
#include <string>
#include <string_view>

namespace url::punycode {

// Encodes code points to lower-case Punycode; nullopt on overflow or on a code point that is
// not a Unicode scalar value.
std::optional<std::string> encode(std::u32string_view input);

// Decodes Punycode (digits in either case); nullopt on malformed input, on overflow, or when a
// decoded code point is basic or not a Unicode scalar value.
std::optional<std::u32string> decode(std::string_view input);

}  // namespace url::punycode
