// The remote URL patterns of the calling contexts, compiled with the shell's
// defaults, against the page addresses a call can come from; and inputs and
// patterns chosen to make a careless matcher crash, recurse or take
// exponential time.

#include <gtest/gtest.h>

#include <string>

#include "url/url.h"
#include "urlpattern/urlpattern.h"

namespace {

using urlpattern::compile_remote_pattern;
using urlpattern::UrlPattern;
using urlpattern::UrlPatternInit;

// Every pattern and address below is built from this host, so each address row differs from the
// patterns only in the part that row sets out to vary.
const std::string kHost = "vendor.example";

// The four remote patterns on the host: bare and "/*" forms, with and without "www.".
struct RemotePatterns {
  // Each member compiles when a RemotePatterns object is constructed, which happens once, inside
  // patterns().
  UrlPattern bare = compile_remote_pattern("https://" + kHost).value();
  UrlPattern bare_any_path = compile_remote_pattern("https://" + kHost + "/*").value();
  UrlPattern www = compile_remote_pattern("https://www." + kHost).value();
  UrlPattern www_any_path = compile_remote_pattern("https://www." + kHost + "/*").value();
};

// The function-local static is built on first call, with initialization made thread-safe by C++11.
// It is then shared by every test in this file.
const RemotePatterns& patterns() {
  static const RemotePatterns p;
  return p;
}

// An address the URL parser refuses counts as not accepted, so a row cannot tell a parse failure
// apart from a mismatch.
bool accepts(const UrlPattern& pattern, const std::string& address) {
  auto parsed = url::parse(address);
  return parsed && pattern.test(*parsed);
}

TEST(RemotePattern, ComponentsAreTheShellDefaults) {
  struct Row {
    std::string text, hostname, pathname;
  };
  const Row rows[] = {{"https://" + kHost, kHost, "*"},
                      {"https://" + kHost + "/*", kHost, "/*"},
                      {"https://www." + kHost, "www." + kHost, "*"},
                      {"https://www." + kHost + "/*", "www." + kHost, "/*"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto p = compile_remote_pattern(row.text);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->protocol(), "https");
    EXPECT_EQ(p->username(), "*");
    EXPECT_EQ(p->password(), "*");
    EXPECT_EQ(p->hostname(), row.hostname);
    // An empty port accepts only the scheme's default port: ":443" is accepted, while ":8443" and
    // ":80" are refused in PageAddresses.
    EXPECT_EQ(p->port(), "");
    EXPECT_EQ(p->pathname(), row.pathname);
    EXPECT_EQ(p->search(), "*");
    EXPECT_EQ(p->hash(), "*");
    EXPECT_FALSE(p->has_regexp_groups());
  }
}

TEST(RemotePattern, PageAddresses) {
  struct Row {
    std::string address;
    bool on_host;  // accepted by "https://H" and "https://H/*"
    bool on_www;   // accepted by "https://www.H" and "https://www.H/*"
  };
  const Row rows[] = {
      {"https://" + kHost, true, false},  // a request's Origin header
      {"https://" + kHost + "/", true, false},
      {"https://" + kHost + "/app/deep/page.html?order=7&x=%20#receipt", true, false},
      {"https://" + kHost + "?q#h", true, false},
      {"https://" + kHost + ":443/till", true, false},
      {"https://user:secret@" + kHost + "/", true, false},
      {"https://" + kHost + ":8443/", false, false},
      {"https://" + kHost + ":80/", false, false},
      {"http://" + kHost + "/", false, false},
      {"http://" + kHost + ":443/", false, false},
      {"wss://" + kHost + "/", false, false},
      {"https://www." + kHost + "/", false, true},
      {"https://WWW.Vendor.EXAMPLE/Till", false, true},
      {"https://www." + kHost + ":443/a?b#c", false, true},
      {"https://user@www." + kHost + "/", false, true},
      {"https://www." + kHost + ":444/", false, false},
      {"https://shop." + kHost + "/", false, false},
      {"https://www.www." + kHost + "/", false, false},
      {"https://" + kHost + ".attacker.test/", false, false},  // begins with H
      {"https://evil" + kHost + "/", false, false},            // ends with H
      {"https://evil-" + kHost + "/", false, false},
      {"https://" + kHost + "x/", false, false},
      {"https://" + kHost + "./", false, false},
      {"https://127.0.0.1/", false, false},
  };
  const RemotePatterns& p = patterns();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    EXPECT_EQ(accepts(p.bare, row.address), row.on_host);
    EXPECT_EQ(accepts(p.bare_any_path, row.address), row.on_host);
    EXPECT_EQ(accepts(p.www, row.address), row.on_www);
    EXPECT_EQ(accepts(p.www_any_path, row.address), row.on_www);
    // exec() on the text agrees with test() on the parsed address.
    EXPECT_EQ(p.bare.exec(row.address).has_value(), row.on_host);
  }
}

TEST(RemotePattern, DefaultsForOtherTexts) {
  struct Row {
    const char* text;
    const char* port;
    const char* pathname;
    const char* search;
    const char* hash;
  };
  // A path of exactly "/" or an empty search or hash becomes "*". Any other path or search is kept
  // literally, and the hash stays "*" when the text has none.
  const Row rows[] = {
      {"https://h.example/", "", "*", "*", "*"},    // exactly "/" allows any path
      {"https://h.example/?#", "", "*", "*", "*"},  // empty search and hash allow any
      {"https://h.example/app/index.html?x=1", "", "/app/index.html", "x=1", "*"},
      {"https://h.example:8443", "8443", "*", "*", "*"},
      {"https://h.example:443", "", "*", "*", "*"},  // the default port is dropped
      {"https://h.example:*/*", "*", "/*", "*", "*"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto p = compile_remote_pattern(row.text);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->port(), row.port);
    EXPECT_EQ(p->pathname(), row.pathname);
    EXPECT_EQ(p->search(), row.search);
    EXPECT_EQ(p->hash(), row.hash);
  }
  // Here the pathname and search are literal while the hash is "*". So "#f" still matches, but a
  // different query value or a different path does not.
  auto narrow = compile_remote_pattern("https://h.example/app/index.html?x=1");
  ASSERT_TRUE(narrow);
  EXPECT_TRUE(accepts(*narrow, "https://h.example/app/index.html?x=1#f"));
  EXPECT_FALSE(accepts(*narrow, "https://h.example/app/index.html?x=2"));
  EXPECT_FALSE(accepts(*narrow, "https://h.example/other?x=1"));
}

TEST(RemotePattern, TextsWithoutSchemeOrValidSyntaxAreRefused) {
  // These are refused: texts with no scheme, a scheme-relative text, the empty text, a repeated
  // group name (":a:a") and an unclosed "{".
  for (const char* text : {"vendor.example", "vendor.example/*", "//vendor.example", "/*", "",
                           "https://vendor.example/:a:a", "https://vendor.exa{mple"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(compile_remote_pattern(text));
  }
}

// The two hostname() references share one address, which shows that copying a UrlPattern shares
// its compiled state rather than duplicating the component strings.
TEST(RemotePattern, CopiesShareTheCompiledPattern) {
  const UrlPattern original = compile_remote_pattern("https://" + kHost).value();
  const UrlPattern copy = original;
  EXPECT_EQ(&original.hostname(), &copy.hostname());
}

// A 1 MiB page address, through each kind of matcher: "*", groups, a custom
// regular expression, case folding.
TEST(HostileInput, MegabyteAddress) {
  // 1 << 20 gives a tail of 1048576 'a' characters after "/seg/".
  const std::string tail(std::size_t{1} << 20, 'a');
  const std::string address = "https://" + kHost + "/seg/" + tail;
  auto parsed = url::parse(address);
  ASSERT_TRUE(parsed);
  // The bare pattern accepts through its "*" path and the www pattern refuses on the hostname, so
  // neither result depends on scanning the tail.
  EXPECT_TRUE(patterns().bare.test(*parsed));
  EXPECT_FALSE(patterns().www.test(*parsed));

  // ":first" stops at the next "/", taking "seg", and "*" takes the whole megabyte tail, which
  // must come back intact as a capture.
  auto groups = UrlPattern::compile("https://" + kHost + "/:first/*").value();
  auto result = groups.exec(address);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->pathname.groups.size(), 2u);
  EXPECT_EQ(result->pathname.groups[0].second, "seg");
  EXPECT_EQ(result->pathname.groups[1].second, tail);

  // The tail has no "b", so "(a+)b" must fail. The same tail matches "(a+)" anchored at the end.
  // The three-argument compile passes an empty base and ignore_case true, which sends the megabyte
  // input through case folding.
  auto no_b = UrlPattern::compile("https://" + kHost + "/seg/(a+)b").value();
  EXPECT_FALSE(no_b.test(*parsed));
  auto ends_a = UrlPattern::compile("https://" + kHost + "/seg/(a+)", {}, true).value();
  EXPECT_TRUE(ends_a.test(*parsed));

  std::string segments;
  // 200000 repetitions of "/ab" make 600000 characters. ":part+" repeats a segment group, and its
  // one capture is the whole path without the leading "/", hence substr(1).
  for (int i = 0; i < 200000; ++i) segments += "/ab";
  auto repeated = UrlPattern::compile(UrlPatternInit{.pathname = "/:part+"}).value();
  auto many = repeated.exec(UrlPatternInit{.pathname = segments});
  ASSERT_TRUE(many);
  EXPECT_EQ(many->pathname.groups[0].second, segments.substr(1));
}

// Patterns that take exponential time on a backtracking engine. These
// finish in steps bounded by input length x pattern size.
TEST(HostileInput, PathologicalPatternsFinish) {
  // The pattern is "/" followed by 40 copies of "*a" and a final "b". The all-'a' input has no
  // "b", so every way of splitting the a's among the wildcards must be ruled out.
  std::string wildcards = "/";
  for (int i = 0; i < 40; ++i) wildcards += "*a";
  wildcards += "b";
  // The shared input is "/" followed by 5000 'a' characters.
  const std::string as = "/" + std::string(5000, 'a');
  struct Row {
    std::string pathname;
    std::string input;
    bool matches;
  };
  // Nested or overlapping quantifiers each give a backtracker exponentially many splits.
  // "(?:a?){40}a{40}" on 40 a's matches only when every optional takes nothing, and ":x*" repeats
  // a named segment group.
  const Row rows[] = {
      {wildcards, as, false},
      {"/((?:a|aa)+)c", as, false},
      {"/((?:a+)+)b", as, false},
      {"/((?:a*)*)b", as, false},
      {"/((?:a?){40}a{40})", "/" + std::string(40, 'a'), true},
      {"/:x*", as, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pathname);
    auto p = UrlPattern::compile(UrlPatternInit{.pathname = row.pathname});
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->exec(UrlPatternInit{.pathname = row.input}).has_value(), row.matches);
  }
}

TEST(HostileInput, PatternsBeyondTheEngineBoundsAreRefused) {
  // The pattern wraps one custom group around 200 nested "(?:" groups, a depth that must be
  // refused at compile time.
  std::string deep = "/(";
  for (int i = 0; i < 200; ++i) deep += "(?:";
  deep += "a";
  for (int i = 0; i < 200; ++i) deep += ")";
  deep += ")";
  for (const std::string& pathname :
       {deep, std::string("/((?:a{1000}){1000})"), std::string("/(a{100000})")}) {
    auto p = UrlPattern::compile(UrlPatternInit{.pathname = pathname});
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message, "unsupported regular expression");
  }
}

}  // namespace
