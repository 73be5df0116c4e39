/*
 * Checks the URL parser, domain_to_ascii and the setters against web-platform conformance data
 * read from JSON files, and against hand-written tables. cases_of turns each JSON object entry
 * into a DataCase parameter. url_mismatches or toascii_mismatches turns that entry into text
 * listing every mismatch, where empty text means a pass. check then weighs that text against the
 * platform's list of known IDNA differences, and skips or fails the entry. The remaining tests
 * call url::parse, the setters, parse_with_state and domain_to_ascii directly, including on
 * megabyte-sized inputs that must simply finish.
 */
#include "url/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Inputs whose hosts the platform's IDNA library maps otherwise than UTS #46 does, as found on
// the builds' platforms. Each entry is skipped, and fails once it passes, so the lists stay exact.
#ifdef _WIN32
// Wine's IdnToAscii (the one the Windows build is tested with; Windows' own differs): mapping in
// the IDNA2003 way, no bidi check, a hyphen rule of its own.
const std::set<std::string> kUrlIdnaDifferences = {
    "https://fa\u00DF.ExAmPlE/",  // U+00DF becomes "ss"
};
// Keys are whole toascii.json "input" strings and are matched exactly by check. A listed input
// whose mismatch text comes back empty fails the test, so an entry must be removed once the
// platform library agrees.
const std::set<std::string> kToAsciiIdnaDifferences = {
    // U+00DF and U+1E9E become "ss"; so U+00DF is not valid in "xn--zca" either.
    "-x.\u00DF",
    "x-.\u00DF",
    "x..\u00DF",
    "xn--zca.\u00DF",
    "ab--c.\u00DF",
    "fa\u00DF.de",
    "x01234567890123456789012345678901234567890123456789012345678901x.\u00DF",
    "01234567890123456789012345678901234567890123456789.0123456789012345678901234567890123456789"
    "0123456789.01234567890123456789012345678901234567890123456789.012345678901234567890123456789"
    "01234567890123456789.0123456789012345678901234567890123456789012345678.\u00DF",
    "\u1E9E.com",
    "\u1E9E.foo.com",
    // Final sigma becomes sigma; ZERO WIDTH JOINER and NON-JOINER are dropped.
    "\u03B2\u03CC\u03BB\u03BF\u03C2.com",
    "\u0DC1\u0DCA\u200D\u0DBB\u0DD3",
    "\u0DC1\u0DCA\u200D\u0DBB\u0DD3.com",
    "\u0646\u0627\u0645\u0647\u200C\u0627\u06CC",
    "\u0646\u0627\u0645\u0647\u200C\u0627\u06CC.com",
    // No CheckBidi: these are accepted.
    "\u064Aa",
    "look\u05BEout.net",
    // Refused: "--" in the third and fourth positions.
    "a\u2020--",
    // Refused, where UTS #46 ignores or maps the code point; and a label longer than 63 once
    // encoded.
    "look\u180Eout.net",
    "look\u206Bout.net",
    "\u04C0.com",
    "\U0002F868.com",
    "\u2183.com",
    "x01234567890123456789012345678901234567890123456789012345678901\u2020",
};
#else
// libidn2 2.3.3, which adds IDNA2008's validity rules and has older mapping tables.
const std::set<std::string> kUrlIdnaDifferences = {
    "ftp://%e2%98%83", "https://%e2%98%83",  // U+2603, a symbol IDNA2008 refuses
};
// Same contract as the Windows list: exact "input" strings, skipped while they mismatch and
// failing once they match.
const std::set<std::string> kToAsciiIdnaDifferences = {
    // Symbols and punctuation that IDNA2008 refuses and UTS #46 keeps.
    "a\u2020--",
    "-\u2020",
    "www.lookout\u2027net",
    "\u2665.net",
    // Refused as well, and longer than 63 once encoded.
    "x01234567890123456789012345678901234567890123456789012345678901\u2020",
    // Refused, where UTS #46 ignores or maps the code point.
    "look\u180Eout.net",
    "look\u206Bout.net",
    "\u04C0.com",
    "\U0002F868.com",
    "\u2183.com",
    // U+1E9E becomes "ss" instead of U+00DF.
    "\u1E9E.com",
    "\u1E9E.foo.com",
};
#endif

json load(const std::string& name) {
  // The file is opened in binary mode so the UTF-8 bytes reach the parser unchanged on every
  // platform.
  std::ifstream in(std::string(ZENTROVA_SHARED_DIR) + "/testdata/wpt/" + name, std::ios::binary);
  if (!in) return json::array();
  return json::parse(in, nullptr, false);
}

// index is the entry's position in the whole JSON array, counting the non-object entries that
// cases_of skips, so test names stay tied to the file's own numbering.
struct DataCase {
  std::size_t index;
  json data;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print a failing
// parameter as its JSON text.
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.data.dump(); }

std::vector<DataCase> cases_of(const std::string& file) {
  std::vector<DataCase> out;
  const json all = load(file);
  // The is_array guard makes a discarded or non-array value produce zero cases rather than throw.
  // Non-object elements, such as plain strings in the array, are dropped.
  for (std::size_t i = 0; all.is_array() && i < all.size(); ++i) {
    if (all[i].is_object()) out.push_back({i, all[i]});
  }
  return out;
}

// For example, the JSON element at position 12 becomes "entry_12". Names are unique because each
// index occurs once.
std::string case_name(const testing::TestParamInfo<DataCase>& info) {
  return "entry_" + std::to_string(info.param.index);
}

// Compares one component; a mismatch is described in `out`.
void compare(std::ostringstream& out, const char* what, const std::string& got,
             const std::string& want) {
  // Only mismatches are written, so an empty stream means every compared component matched.
  if (got != want) out << what << ": got \"" << got << "\", want \"" << want << "\"\n";
}

// Every mismatch between parsing an urltestdata.json entry and its expectation.
std::string url_mismatches(const json& t) {
  std::ostringstream out;
  std::optional<url::Url> base;
  // A null or absent base means the input is parsed on its own. For a string base, a base that
  // fails to parse is reported as the mismatch itself.
  if (t["base"].is_string()) {
    auto b = url::parse(t["base"].get<std::string>());
    if (!b) return "the base does not parse: " + b.error().message;
    base = *b;
  }
  // The base is passed by pointer, with nullptr meaning no base.
  const auto r = url::parse(t["input"].get<std::string>(), base ? &*base : nullptr);
  // A missing "failure" key counts as false, so most entries go on to compare every component.
  if (t.value("failure", false)) {
    if (r) out << "parses, want failure: " << r->href() << "\n";
    return out.str();
  }
  if (!r) return "fails: " + r.error().message;
  compare(out, "href", r->href(), t["href"]);
  // Only entries that carry "origin" have it checked. Every other component is required, and the
  // JSON value converts implicitly to std::string.
  if (t.contains("origin")) compare(out, "origin", r->origin(), t["origin"]);
  compare(out, "protocol", r->protocol(), t["protocol"]);
  compare(out, "username", r->username(), t["username"]);
  compare(out, "password", r->password(), t["password"]);
  compare(out, "host", r->host(), t["host"]);
  compare(out, "hostname", r->hostname(), t["hostname"]);
  compare(out, "port", r->port(), t["port"]);
  compare(out, "pathname", r->pathname(), t["pathname"]);
  compare(out, "search", r->search(), t["search"]);
  compare(out, "hash", r->hash(), t["hash"]);
  return out.str();
}

// Every mismatch of a toascii.json entry: through domain_to_ascii, through parsing
// "https://<input>/x" and through the host setter.
std::string toascii_mismatches(const json& t) {
  std::ostringstream out;
  const std::string input = t["input"];
  // A null "output" means the input must be refused by all three routes below.
  const std::optional<std::string> want =
      t["output"].is_null() ? std::nullopt : std::optional<std::string>(t["output"]);

  // false selects the non-strict mode the conformance data is written for. The strict DNS rules
  // are tested separately below.
  const auto ascii = url::domain_to_ascii(input, false);
  if (want && !ascii) out << "domain_to_ascii fails, want \"" << *want << "\"\n";
  if (want && ascii) compare(out, "domain_to_ascii", *ascii, *want);
  if (!want && ascii) out << "domain_to_ascii gives \"" << *ascii << "\", want failure\n";

  // The same input is also run as the host of a full URL, whose path "/x" must survive unchanged.
  const auto parsed = url::parse("https://" + input + "/x");
  if (want && !parsed) out << "parse fails: " << parsed.error().message << "\n";
  if (!want && parsed) out << "parse gives " << parsed->href() << ", want failure\n";
  if (want && parsed) {
    compare(out, "host", parsed->host(), *want);
    compare(out, "hostname", parsed->hostname(), *want);
    compare(out, "pathname", parsed->pathname(), "/x");
    compare(out, "href", parsed->href(), "https://" + *want + "/x");
  }

  // A fresh URL with host "x" is used. When set_host refuses the input, the host must remain "x",
  // which is why that is the expected value on failure.
  auto u = url::parse("https://x/x");
  if (!u) return "https://x/x does not parse";
  // The setter's return value is ignored; only the resulting host is compared.
  u->set_host(input);
  compare(out, "host after set_host", u->host(), want ? *want : "x");
  return out.str();
}

void check(const std::string& mismatches, const std::set<std::string>& differences,
           const std::string& input) {
  // For a listed input, a pass is itself a failure and a mismatch becomes a skip. Both FAIL and
  // GTEST_SKIP return from check, so the final expectation runs only for inputs that are not
  // listed.
  if (differences.count(input) != 0) {
    if (mismatches.empty()) FAIL() << "listed as an IDNA difference but passes; unlist it";
    GTEST_SKIP() << "platform IDNA differs from UTS #46:\n" << mismatches;
  }
  EXPECT_EQ(mismatches, "");
}

class UrlTestData : public testing::TestWithParam<DataCase> {};

TEST_P(UrlTestData, MatchesTheExpectation) {
  const json& t = GetParam().data;
  // The difference lists are keyed by the entry's "input", so the lookup needs that key to be
  // present.
  check(url_mismatches(t), kUrlIdnaDifferences, t["input"]);
}

// The file is read while the test suite is being registered, so a missing file produces an empty
// suite rather than a failing test.
INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, testing::ValuesIn(cases_of("urltestdata.json")),
                         case_name);

class ToAsciiData : public testing::TestWithParam<DataCase> {};

TEST_P(ToAsciiData, MatchesTheExpectation) {
  const json& t = GetParam().data;
  check(toascii_mismatches(t), kToAsciiIdnaDifferences, t["input"]);
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAsciiData, testing::ValuesIn(cases_of("toascii.json")), case_name);

// These minimum counts are the only guard against the data files being absent or unreadable, since
// load then silently yields no cases.
TEST(ConformanceData, IsPresent) {
  EXPECT_GT(cases_of("urltestdata.json").size(), 800u);
  EXPECT_GT(cases_of("toascii.json").size(), 80u);
}

// ---- Setters ----

enum class Setter { protocol, username, password, host, hostname, port, pathname, search, hash };

// want_ok is the setter's return value and want_href is the URL afterwards. Both are checked
// independently, so a setter that changes the URL while reporting failure is caught.
struct SetterCase {
  const char* href;
  Setter setter;
  const char* value;
  const char* want_href;
  bool want_ok;
};

bool apply(url::Url& u, Setter s, std::string_view v) {
  switch (s) {
    case Setter::protocol:
      return u.set_protocol(v);
    case Setter::username:
      return u.set_username(v);
    case Setter::password:
      return u.set_password(v);
    case Setter::host:
      return u.set_host(v);
    case Setter::hostname:
      return u.set_hostname(v);
    case Setter::port:
      return u.set_port(v);
    case Setter::pathname:
      return u.set_pathname(v);
    case Setter::search:
      return u.set_search(v);
    case Setter::hash:
      return u.set_hash(v);
  }
  // Reached only for a value outside the enumerators. It keeps every path of the function
  // returning a value.
  return false;
}

TEST(Setters, FollowTheStandard) {
  // Worked examples: the port setter keeps the leading digits of "8080abc" and reports success;
  // "80" on http removes the port because it is the scheme's default; "x1" is refused and leaves
  // the URL unchanged. The protocol setter reads "wss:junk" only up to the colon.
  const SetterCase cases[] = {
      {"http://example.net:443/", Setter::protocol, "https", "https://example.net/", true},
      {"http://example.net/", Setter::protocol, "foo", "http://example.net/", true},
      {"foo://example.net/", Setter::protocol, "http", "foo://example.net/", true},
      {"http://u@example.net/", Setter::protocol, "file", "http://u@example.net/", true},
      {"http://example.net/", Setter::protocol, "1x", "http://example.net/", false},
      {"http://example.net/", Setter::protocol, "wss:junk", "wss://example.net/", true},
      {"http://example.net/", Setter::username, "us er@", "http://us%20er%40@example.net/", true},
      {"file:///x", Setter::username, "u", "file:///x", true},
      {"http://example.net/", Setter::password, "p:w", "http://:p%3Aw@example.net/", true},
      // The host is set before the port fails, and stays set.
      {"http://example.net:8080/p", Setter::host, "example.com:65536", "http://example.com:8080/p",
       false},
      {"http://example.net/p", Setter::host, "EXAMPLE.com:99/x", "http://example.com:99/p", true},
      {"http://example.net/", Setter::host, "", "http://example.net/", false},
      {"http://example.net/", Setter::host, "a b", "http://example.net/", false},
      {"sc:opaque", Setter::host, "x", "sc:opaque", true},
      {"file://x/p", Setter::host, "localhost", "file:///p", true},
      {"http://example.net/", Setter::hostname, "example.com:99", "http://example.net/", false},
      {"http://example.net/", Setter::hostname, "[::0:1]", "http://[::1]/", true},
      {"http://example.net/", Setter::port, "8080abc", "http://example.net:8080/", true},
      {"http://example.net:8080/", Setter::port, "80", "http://example.net/", true},
      {"http://example.net:8080/", Setter::port, "", "http://example.net/", true},
      {"http://example.net/", Setter::port, "65536", "http://example.net/", false},
      {"http://example.net/", Setter::port, "x1", "http://example.net/", false},
      {"http://example.net/a/b", Setter::pathname, "../c d\\e", "http://example.net/c%20d/e", true},
      {"sc://h/a", Setter::pathname, "x\\y?#", "sc://h/x\\y%3F%23", true},
      {"web+demo:/", Setter::pathname, "//not-a-host/", "web+demo:/.//not-a-host/", true},
      {"sc:opaque", Setter::pathname, "x", "sc:opaque", true},
      {"http://example.net/?x", Setter::search, "?a b#'", "http://example.net/?a%20b%23%27", true},
      {"sc://h/?x", Setter::search, "'", "sc://h/?'", true},
      {"http://example.net/?x", Setter::search, "", "http://example.net/", true},
      {"http://example.net/#x", Setter::hash, "#a b#", "http://example.net/#a%20b#", true},
      {"http://example.net/#x", Setter::hash, "", "http://example.net/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.href) + " <- \"" + c.value + "\"");
    auto u = url::parse(c.href);
    // ASSERT stops the whole table at the first unparsable href, because the following lines
    // dereference u.
    ASSERT_TRUE(u) << u.error().message;
    EXPECT_EQ(apply(*u, c.setter, c.value), c.want_ok);
    EXPECT_EQ(u->href(), c.want_href);
  }
}

// The parser copies runs of bytes whole; each run must end exactly where the standard's state
// would leave it: at "@", at delimiters that differ between special and other schemes, at
// brackets, at bytes to encode, at removed tabs and newlines.
TEST(Parse, RunsEndWhereTheStatesDo) {
  // Only the last four cases resolve against this base, each changing a different part: host,
  // query, fragment or path.
  const char* const base = "https://b.example/dir/file?q#f";
  struct Case {
    const char* input;
    const char* base;
    const char* want_href;  // nullptr: failure
  };
  // Worked cases: in "u:p@w@host@x" only the last "@" ends the user info, so the earlier ones are
  // percent-encoded into the password; tabs, CR and LF are removed anywhere, while leading and
  // trailing C0 controls and spaces are trimmed.
  const Case cases[] = {
      {"https://host/a@b", nullptr, "https://host/a@b"},
      {"https://u:p@w@host@x/p", nullptr, "https://u:p%40w%40host@x/p"},
      {"https://@h/", nullptr, "https://h/"},
      {"https://h@/", nullptr, nullptr},
      {"https://ex\tample.com/p\na\rth", nullptr, "https://example.com/path"},
      {" \x01https://h/ \x02", nullptr, "https://h/"},
      {"https://[::1]:8080/x", nullptr, "https://[::1]:8080/x"},
      {"https://[::1]x/", nullptr, nullptr},
      {"https://ex ample/", nullptr, nullptr},
      {"https://a%41.com/", nullptr, "https://aa.com/"},
      {"HtTpS://h:443", nullptr, "https://h/"},
      {"https://h:99999/", nullptr, nullptr},
      {"https://h:8x/", nullptr, nullptr},
      {"sc://h/c\\d", nullptr, "sc://h/c\\d"},
      {"https://h/c\\d", nullptr, "https://h/c/d"},
      {"https://h\\c/d", nullptr, "https://h/c/d"},
      {"https://h/a%2e%2E/./b/../c/.", nullptr, "https://h/a%2e%2E/c/"},
      {"https://h/{}^|", nullptr, "https://h/%7B%7D%5E|"},
      {"https://EXAMPLE.com/\xC3\xA4?q=\xC3\xA4 b#\xC3\xA4`", nullptr,
       "https://example.com/%C3%A4?q=%C3%A4%20b#%C3%A4%60"},
      {"https://h/\xFF", nullptr, "https://h/%EF%BF%BD"},
      {"https://h/p?x='y'", nullptr, "https://h/p?x=%27y%27"},
      {"sc://h/p?x='y'", nullptr, "sc://h/p?x='y'"},
      {"https://h/a?b#c#d", nullptr, "https://h/a?b#c#d"},
      {"sc:a b ?c", nullptr, "sc:a b%20?c"},
      {"sc:a b c", nullptr, "sc:a b c"},
      {"//other.example/x", base, "https://other.example/x"},
      {"?n", base, "https://b.example/dir/file?n"},
      {"#n", base, "https://b.example/dir/file?q#n"},
      {"../up", base, "https://b.example/up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::optional<url::Url> b;
    if (c.base) b = url::parse(c.base).value();
    const auto r = url::parse(c.input, b ? &*b : nullptr);
    if (!c.want_href) {
      // GoogleTest evaluates the streamed message only when the assertion fails, so r->href() runs
      // only when r unexpectedly holds a URL.
      EXPECT_FALSE(r) << r->href();
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->href(), c.want_href);
  }
}

TEST(ParseWithState, ContinuesAnOpaquePath) {
  auto u = url::parse("a:");
  ASSERT_TRUE(u);
  // parse_with_state resumes in the opaque-path state on an existing URL. In "b c\x01?d" the space
  // is kept, the control byte becomes %01, and "?" ends the path and starts the query.
  EXPECT_TRUE(url::parse_with_state("b c\x01?d", *u, url::State::opaque_path));
  EXPECT_EQ(u->pathname(), "b c%01");
  EXPECT_EQ(u->search(), "?d");
}

// ---- Failures carry their reason ----

TEST(Errors, NameTheReason) {
  // Each message is the "invalid URL: " prefix followed by the specific reason the parse stopped.
  const std::pair<const char*, const char*> cases[] = {
      {"http://[::1", "invalid URL: invalid IPv6 address"},
      {"http://1.2.3.4.5.6/", "invalid URL: invalid IPv4 address"},
      {"relative", "invalid URL: missing scheme"},
      {"http://h:99999/", "invalid URL: port out of range"},
      {"http://a%25b/", "invalid URL: invalid domain"},
      {"sc://a b/", "invalid URL: invalid host code point"},
  };
  for (const auto& [input, message] : cases) {
    const auto r = url::parse(input);
    ASSERT_FALSE(r) << input;
    EXPECT_EQ(r.error().message, message) << input;
  }
}

// ---- The domain parser's strict mode (not in the conformance data) ----

TEST(DomainToAscii, StrictModeAppliesTheDnsRules) {
  // 63 bytes is the longest label that strict mode accepts. One more "a" makes it fail, while a
  // trailing empty root label ("com.") is kept.
  const std::string label63(63, 'a');
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"EXAMPLE.com", "example.com"},
      {"b\u00FCcher.de", "xn--bcher-kva.de"},
      {"xn--bcher-kva.com", "xn--bcher-kva.com"},
      {label63 + ".com.", label63 + ".com."},
      {"a_b.com", std::nullopt},
      {"-x.com", std::nullopt},
      {"ab--c.com", std::nullopt},
      {"xn--a.com", std::nullopt},
      {label63 + "a.com", std::nullopt},
      {"a..com", std::nullopt},
  };
  for (const auto& [input, want] : cases) {
    const auto r = url::domain_to_ascii(input, true);
    if (want) {
      ASSERT_TRUE(r) << input;
      EXPECT_EQ(*r, *want);
    } else {
      // *r is streamed only when the expectation fails, which is exactly when r holds a value.
      EXPECT_FALSE(r) << input << " -> " << *r;
    }
  }
  // The same underscore label that strict mode refuses is accepted without the DNS rules.
  EXPECT_TRUE(url::domain_to_ascii("a_b.com", false));
}

// ---- Hostile input: each must finish without crashing ----

std::string repeat(std::string_view s, std::size_t times) {
  std::string out;
  // Reserving the full size up front avoids repeated reallocation while building megabyte strings.
  out.reserve(s.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}

TEST(HostileInput, MegabyteUrlsFinish) {
  // kMb is 1,048,576 bytes. Patterns with multi-byte units are repeated kMb divided by their
  // length, e.g. "../" repeated kMb / 3 times, to stay near one mebibyte.
  constexpr std::size_t kMb = 1 << 20;
  struct Case {
    const char* name;
    std::string input;
    bool parses;
  };
  const Case cases[] = {
      {"dot-dot segments", "http://h/" + repeat("../", kMb / 3), true},
      {"percent signs", "http://h/" + repeat("%", kMb), true},
      {"brackets", "http://[" + repeat("[", kMb) + "]/", false},
      {"dots", "http://" + repeat(".", kMb) + "/", true},
      {"hex IPv4 part", "http://0x" + repeat("0", kMb) + "/", true},
      {"IPv4 parts", "http://" + repeat("1.", kMb / 2) + "/", false},
      {"decimal IPv4 part", "http://" + repeat("9", kMb) + "/", false},
      {"IPv6 pieces", "http://[::" + repeat("1:", kMb / 2) + "]/", false},
      {"at signs", "http://" + repeat("@", kMb) + "h/", true},
      {"port digits", "http://h:" + repeat("0", kMb) + "1/", true},
      {"opaque path spaces", "sc:" + repeat(" ", kMb) + "x", true},
      {"Punycode label", "http://xn--" + repeat("a", kMb) + ".\xC3\x9F/", false},
      {"hyphenated Unicode label", "http://" + repeat("\xC3\xA9-", kMb / 3) + "/", false},
      {"Unicode label", "http://" + repeat("\xC3\xA9", kMb / 2) + "/", false},
      {"Unicode labels", "http://" + repeat("\xC3\xA9.", kMb / 3) + "/", true},
      {"invalid UTF-8", "http://h/" + repeat("\xFF", kMb), true},
  };
  // The results are kept so that selected successful parses can be inspected after the loop.
  std::vector<base::Result<url::Url>> results;
  for (const auto& c : cases) {
    results.push_back(url::parse(c.input));
    EXPECT_EQ(results.back().ok(), c.parses) << c.name;
  }
  // Indices 0, 4 and 9 are the dot-dot, hex IPv4 and port-digit cases. The assertion stops before
  // any failed result is dereferenced.
  ASSERT_TRUE(results[0] && results[4] && results[9]);
  // Each "../" pops a segment of an already-root path, so all of them collapse to "/".
  EXPECT_EQ(results[0]->pathname(), "/");
  // "0x" followed by only zeros is the hex number 0, which is serialized as 0.0.0.0.
  EXPECT_EQ(results[4]->hostname(), "0.0.0.0");
  // The leading zeros of "000…01" are dropped, leaving port 1, which is within range.
  EXPECT_EQ(results[9]->port(), "1");
}

}  // namespace
