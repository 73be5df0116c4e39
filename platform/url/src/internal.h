#pragma once
// Pieces shared by the URL parser, the host parser and the domain parser.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

constexpr bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr int hex_value(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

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

constexpr std::uint8_t encode_set_bit(EncodeSet s) { return static_cast<std::uint8_t>(s); }

constexpr std::array<std::uint8_t, 256> make_encode_sets() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t m = 0;
    // C0 control percent-encode set: C0 controls and all code points greater than U+007E (~).
    const bool c0 = b < 0x20 || b > 0x7E;
    if (c0) m |= encode_set_bit(EncodeSet::c0_control);
    // Fragment: C0 control set and space, ", <, >, `.
    if (c0 || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`') {
      m |= encode_set_bit(EncodeSet::fragment);
    }
    // Query: C0 control set and space, ", #, <, >.
    const bool query = c0 || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    if (query) m |= encode_set_bit(EncodeSet::query);
    // Special-query: query set and '.
    if (query || b == '\'') m |= encode_set_bit(EncodeSet::special_query);
    // Path: query set and ?, ^, `, {, }.
    const bool path = query || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
    if (path) m |= encode_set_bit(EncodeSet::path);
    // Userinfo: path set and /, :, ;, =, @, [ to ], |.
    const bool userinfo = path || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
                          (b >= '[' && b <= ']') || b == '|';
    if (userinfo) m |= encode_set_bit(EncodeSet::userinfo);
    // Component: userinfo set and $ to &, +, ,.
    if (userinfo || (b >= '$' && b <= '&') || b == '+' || b == ',') {
      m |= encode_set_bit(EncodeSet::component);
    }
    t[static_cast<std::size_t>(b)] = m;
  }
  return t;
}

// One bit per set for each byte.
inline constexpr std::array<std::uint8_t, 256> kEncodeSets = make_encode_sets();

inline bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (kEncodeSets[byte] & encode_set_bit(set)) != 0;
}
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

inline constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Forbidden domain code points among the bytes.
inline constexpr std::array<bool, 256> kForbiddenDomainCodePoints = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    t[b] = is_forbidden_host_code_point(b) || b < 0x20 || b == '%' || b == 0x7F;
  }
  return t;
}();

bool contains_forbidden_domain_code_point(std::string_view s);

// The host parser; on failure the error names the reason.
base::Result<Host> parse_host(std::string_view input, bool is_opaque);

// The platform's UTS #46 ToASCII (non-transitional; CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off) of one label, without ".". The result may hold "." where the mapping
// produced one. nullopt when the platform refuses the label.
std::optional<std::string> platform_to_ascii(std::string_view utf8_label);

}  // namespace url::detail
