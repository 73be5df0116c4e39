#pragma once
// Pieces shared by the URL parser, the host parser and the domain parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

inline bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline int hex_value(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

void ascii_lowercase(std::string& s);
bool is_ascii(std::string_view s);

// The percent-encode sets of the standard; every set includes all bytes above 0x7E, so UTF-8
// can be encoded byte by byte.
enum class EncodeSet : std::uint8_t {
  c0_control = 1,
  fragment = 2,
  query = 4,
  special_query = 8,
  path = 16,
  userinfo = 32,
  component = 64,
};

bool in_encode_set(unsigned char byte, EncodeSet set);
void percent_encode_byte(std::string& out, unsigned char byte);
// UTF-8 percent-encode of (valid UTF-8) `input`, appended to `out`.
void percent_encode(std::string& out, std::string_view input, EncodeSet set);
std::string percent_decode(std::string_view input);

// The input with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_scalar_values(std::string_view input);
bool is_valid_utf8(std::string_view input);

struct Host {
  HostKind kind = HostKind::none;
  std::string text;  // serialized
};

bool contains_forbidden_domain_code_point(std::string_view s);

// The host parser; on failure the error names the reason.
base::Result<Host> parse_host(std::string_view input, bool is_opaque);

// The platform's UTS #46 ToASCII (non-transitional; CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off) of one label, without ".". The result may hold "." where the mapping
// produced one. nullopt when the platform refuses the label.
std::optional<std::string> platform_to_ascii(std::string_view utf8_label);

}  // namespace url::detail
