// The domain parser: ASCII lower-casing, Punycode labels, and the UTS #46 mapping of other
// labels through the platform's IDNA library.

#include "base/utf.h"
#include "internal.h"
#include "url/punycode.h"

namespace url {
namespace {

using detail::is_ascii;

// Both platform libraries refuse to encode or check a label longer than DNS allows, so a
// longer label that needs them cannot succeed; refusing it before the quadratic Punycode steps
// keeps hostile input cheap.
constexpr std::size_t kMaxEncodedLabel = 63;
// Such a label is at most 252 bytes of UTF-8. The platform gets room beyond that for code points
// the mapping drops (soft hyphens, joiners), but not a megabyte: Wine's IdnToAscii, for one,
// takes time quadratic in the length before it refuses a long label.
constexpr std::size_t kMaxPlatformLabel = 1024;

std::u32string to_code_points(std::string_view utf8) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) out.push_back(base::next_code_point(utf8, pos));
  return out;
}

std::string to_utf8(std::u32string_view cps) {
  std::string out;
  for (const char32_t cp : cps) base::append_utf8(out, cp);
  return out;
}

bool is_ascii(std::u32string_view s) {
  for (const char32_t cp : s) {
    if (cp >= 0x80) return false;
  }
  return true;
}

// CheckHyphens: no "-" at the start or end, none in both the third and fourth positions.
bool hyphens_ok(std::u32string_view label) {
  if (label.empty()) return true;
  if (label.front() == U'-' || label.back() == U'-') return false;
  return !(label.size() >= 4 && label[2] == U'-' && label[3] == U'-');
}

// UseSTD3ASCIIRules, checked by us after the mapping (the platform libraries differ in how
// they apply it): the only ASCII code points are letters, digits and "-".
bool std3_ok(std::u32string_view label) {
  for (const char32_t cp : label) {
    if (cp < 0x80 && !(detail::is_ascii_alphanumeric(static_cast<int>(cp)) || cp == U'-')) {
      return false;
    }
  }
  return true;
}

// Maps one label (no ".") the UTS #46 way: ASCII is lower-cased by us; any other label goes to
// the platform, whose A-labels our decoder turns back into the mapped code points. The result
// may hold "." where the mapping produced one.
std::optional<std::u32string> map_label(std::string_view label) {
  std::u32string out;
  if (is_ascii(label)) {
    for (const char c : label) out.push_back(static_cast<unsigned char>(detail::ascii_lower(c)));
    return out;
  }
  if (label.size() > kMaxPlatformLabel) return std::nullopt;
  const auto ascii = detail::platform_to_ascii(label);
  if (!ascii || !is_ascii(*ascii)) return std::nullopt;
  std::size_t start = 0;
  for (;;) {
    const auto dot = ascii->find('.', start);
    std::string sub = ascii->substr(start, dot == std::string::npos ? dot : dot - start);
    detail::ascii_lowercase(sub);
    if (sub.starts_with("xn--")) {
      if (sub.size() > kMaxEncodedLabel) return std::nullopt;
      const auto decoded = punycode::decode(std::string_view(sub).substr(4));
      if (!decoded) return std::nullopt;
      out += *decoded;
    } else {
      for (const char c : sub) out.push_back(static_cast<unsigned char>(c));
    }
    if (dot == std::string::npos) return out;
    out.push_back(U'.');
    start = dot + 1;
  }
}

// An ASCII label (lower case) as UTS #46 processing checks it.
bool ascii_label_ok(std::string_view label, bool strict) {
  if (!label.starts_with("xn--")) {
    if (!strict) return true;
    const std::u32string cps = to_code_points(label);
    return std3_ok(cps) && hyphens_ok(cps);
  }
  // Attempt to convert the rest of the label to Unicode using Punycode; the result must be
  // non-empty, not all ASCII, and valid: here, left as it is by the mapping.
  if (label.size() > kMaxEncodedLabel) return false;
  const auto decoded = punycode::decode(label.substr(4));
  if (!decoded || decoded->empty() || is_ascii(*decoded)) return false;
  if (strict && !(std3_ok(*decoded) && hyphens_ok(*decoded))) return false;
  const auto mapped = map_label(to_utf8(*decoded));
  return mapped && *mapped == *decoded;
}

// One label of the input to ASCII; the result can hold more than one label when the mapping
// produced a ".".
std::optional<std::string> label_to_ascii(std::string_view label, bool strict) {
  if (is_ascii(label)) {
    std::string lower(label);
    detail::ascii_lowercase(lower);
    if (!ascii_label_ok(lower, strict)) return std::nullopt;
    return lower;
  }
  const auto mapped = map_label(label);
  if (!mapped) return std::nullopt;
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const auto dot = mapped->find(U'.', start);
    const std::u32string_view sub =
        std::u32string_view(*mapped).substr(start, dot == std::u32string::npos ? dot : dot - start);
    if (is_ascii(sub)) {
      const std::string ascii = to_utf8(sub);
      if (!ascii_label_ok(ascii, strict)) return std::nullopt;
      out += ascii;
    } else {
      // A label that starts with "xn--" must be all ASCII.
      if (sub.starts_with(U"xn--")) return std::nullopt;
      if (strict && !(std3_ok(sub) && hyphens_ok(sub))) return std::nullopt;
      if (sub.size() > kMaxEncodedLabel) return std::nullopt;
      const auto encoded = punycode::encode(sub);
      if (!encoded || encoded->size() + 4 > kMaxEncodedLabel) return std::nullopt;
      out += "xn--";
      out += *encoded;
    }
    if (dot == std::u32string::npos) break;
    out.push_back('.');
    start = dot + 1;
  }
  return out;
}

// Length of a label separator at s[i]: "." and the three full stops UTS #46 maps to it.
std::size_t separator_at(std::string_view s, std::size_t i) {
  if (s[i] == '.') return 1;
  const std::string_view rest = s.substr(i);
  if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") ||
      rest.starts_with("\xEF\xBD\xA1")) {
    return 3;
  }
  return 0;
}

// VerifyDnsLength: the name without its root label from 1 to 253, each label from 1 to 63.
bool dns_length_ok(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  std::size_t start = 0;
  for (;;) {
    const auto dot = name.find('.', start);
    const auto length = (dot == std::string_view::npos ? name.size() : dot) - start;
    if (length == 0 || length > 63) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// `s` lower-cased into `out`, in one pass that also notes forbidden domain code points; false
// (and `out` unfinished) when `s` is not ASCII.
bool lowercase_ascii(std::string_view s, std::string& out, bool& forbidden) {
  out.resize(s.size());
  unsigned char high = 0;
  bool any_forbidden = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    high |= b;
    any_forbidden |= detail::kForbiddenDomainCodePoints[b];
    out[i] = detail::ascii_lower(static_cast<char>(b));
  }
  forbidden = any_forbidden;
  return high < 0x80;
}

base::Error invalid_domain() { return base::Error{"invalid domain"}; }

}  // namespace

base::Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  bool forbidden = false;
  if (!be_strict && lowercase_ascii(domain, result, forbidden)) {
    // An ASCII domain is lower-cased whatever Unicode ToASCII would say of it, for web
    // compatibility.
    if (result.empty() || forbidden) return invalid_domain();
    return result;
  }
  if (!detail::is_valid_utf8(domain)) return invalid_domain();
  result.clear();
  std::size_t start = 0;
  std::size_t i = 0;
  for (;;) {
    const std::size_t sep = i < domain.size() ? separator_at(domain, i) : 0;
    if (i < domain.size() && sep == 0) {
      ++i;
      continue;
    }
    const auto label = label_to_ascii(domain.substr(start, i - start), be_strict);
    if (!label) return invalid_domain();
    result += *label;
    if (i >= domain.size()) break;
    result.push_back('.');
    i += sep;
    start = i;
  }
  if (be_strict) {
    if (!dns_length_ok(result)) return invalid_domain();
    return result;
  }
  if (result.empty() || detail::contains_forbidden_domain_code_point(result)) {
    return invalid_domain();
  }
  return result;
}

}  // namespace url
