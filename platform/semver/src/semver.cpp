/*
 * Parses and orders semantic versions. parse peels the text from the right: build metadata after
 * the first '+', then pre-release after the first '-' of what remains, then three dot-separated
 * core numbers. Every error names the whole input text. Precedence compares the core numbers, then
 * the pre-release identifiers through compare_identifiers, and never looks at build. to_string
 * rebuilds the text, and this reproduces the input exactly because parse rejects leading zeros in
 * the core.
 */
#include "semver/semver.h"

#include <algorithm>

namespace semver {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

base::Error error(std::string what, std::string_view text) {
  return base::Error{"invalid version \"" + std::string(text) + "\": " + what};
}

// A <numeric identifier>: "0", or digits not starting with "0".
bool parse_number(std::string_view s, std::uint64_t& out) {
  // For example "07" is rejected here, while "0" alone is accepted.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // This checks for overflow before multiplying. With d = 6 and v = 1844674407370955161, the
    // bound is (UINT64_MAX - 6) / 10 = 1844674407370955160, so v is too large. The text
    // "18446744073709551616" is therefore rejected, while a final digit of 5 fits.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

// Dot-separated identifiers, none empty, each of [0-9A-Za-z-].
bool split_identifiers(std::string_view s, std::vector<std::string>& out) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    // With no dot left, the length is npos, so the rest of the string is taken. A trailing dot
    // leaves an empty last piece, which is rejected.
    const std::string_view id = s.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return false;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::weak_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool na = all_digits(a), nb = all_digits(b);
  // "Identifiers consisting of only digits are compared numerically": without
  // leading zeros, the longer number is the larger.
  if (na && nb) {
    // This shortcut relies on the pre-release having no leading zeros, which parse enforces. It
    // also orders numbers too long for 64 bits, such as 23 digits against 22.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // "Numeric identifiers always have lower precedence than non-numeric identifiers."
  if (na != nb) return na ? std::weak_ordering::less : std::weak_ordering::greater;
  // "...compared lexically in ASCII sort order."
  return a.compare(b) <=> 0;
}

}  // namespace

std::string Version::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) s += (i == 0 ? "-" : ".") + pre[i];
  for (std::size_t i = 0; i < build.size(); ++i) s += (i == 0 ? "+" : ".") + build[i];
  return s;
}

std::weak_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // "A pre-release version has lower precedence than a normal version."
  if (a.pre.empty() || b.pre.empty()) {
    // The bool ordering true > false puts a version without a pre-release above one that has it.
    // Two empty lists compare equal.
    return a.pre.empty() <=> b.pre.empty();
  }
  const std::size_t n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifiers(a.pre[i], b.pre[i]); c != 0) return c;
  }
  // "A larger set of pre-release fields has a higher precedence than a smaller set."
  return a.pre.size() <=> b.pre.size();
}

base::Result<Version> parse(std::string_view text) {
  Version v;
  std::string_view rest = text;
  // '+' is found first because build metadata may contain '-', which would otherwise be taken as
  // the start of a pre-release.
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    if (!split_identifiers(rest.substr(plus + 1), v.build)) {
      return error("bad build metadata", text);
    }
    rest = rest.substr(0, plus);
  }
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    // The core never contains '-', so the first dash is the boundary. "1.2.-3" gives pre-release
    // "3" and then fails on an empty patch.
    if (!split_identifiers(rest.substr(dash + 1), v.pre)) return error("bad pre-release", text);
    for (const auto& id : v.pre) {
      if (all_digits(id) && id.size() > 1 && id[0] == '0') {
        return error("pre-release number with a leading zero", text);
      }
    }
    rest = rest.substr(0, dash);
  }
  std::uint64_t* const parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? rest.find('.') : std::string_view::npos;
    if (i < 2 && dot == std::string_view::npos) return error("expected MAJOR.MINOR.PATCH", text);
    const std::string_view number = rest.substr(0, dot);
    if (!parse_number(number, *parts[i])) {
      return error(std::string(i == 0   ? "major"
                               : i == 1 ? "minor"
                                        : "patch") +
                       " is not a number without leading zeros",
                   text);
    }
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return v;
}

}  // namespace semver
