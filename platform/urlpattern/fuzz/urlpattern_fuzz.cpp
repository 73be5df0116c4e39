// The URL Pattern constructor and matcher. Input lines: a constructor string, an input address and
// an optional base URL. A pattern that compiles is matched with and without ignoreCase; matching
// the parsed address (test) and matching its text (exec) must agree, and the pattern's normalised
// component strings compile again, to a fixed point.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"
#include "urlpattern/urlpattern.h"

namespace {

std::string_view line(std::string_view text, std::size_t& pos) {
  const std::size_t end = std::min(text.find('\n', pos), text.size());
  const std::string_view out = text.substr(pos, end - pos);
  pos = end + 1;
  return out;
}

[[noreturn]] void fail(const char* what, std::string_view pattern, std::string_view input) {
  std::fprintf(stderr, "%s\n  pattern: %.*s\n  input:   %.*s\n", what,
               static_cast<int>(pattern.size()), pattern.data(), static_cast<int>(input.size()),
               input.data());
  std::abort();
}

urlpattern::UrlPatternInit components(const urlpattern::UrlPattern& p) {
  return {p.protocol(), p.username(), p.password(), p.hostname(), p.port(),
          p.pathname(), p.search(),   p.hash(),     std::nullopt};
}

// The same components written as a dictionary that gives them back: a dictionary's protocol
// loses one trailing ':', its search one leading '?' and its hash one leading '#', so each gets
// one added ("##" names a hash pattern that begins with '#').
urlpattern::UrlPatternInit as_init(const urlpattern::UrlPattern& p) {
  return {p.protocol() + ":", p.username(), p.password(),     p.hostname(), p.port(),
          p.pathname(),       "?" + p.search(), "#" + p.hash(), std::nullopt};
}

void check(const urlpattern::UrlPattern& p, std::string_view pattern, std::string_view input,
           std::optional<std::string_view> base, bool ignore_case) {
  const auto by_text = p.exec(input, base);
  std::optional<url::Url> base_url;
  if (base) {
    auto b = url::parse(*base);
    if (!b.ok()) {
      if (by_text) fail("matched against a base that does not parse", pattern, input);
      return;
    }
    base_url = std::move(b).value();
  }
  auto address = url::parse(input, base_url ? &*base_url : nullptr);
  if (!address.ok()) {
    if (by_text) fail("matched an address that does not parse", pattern, input);
  } else if (p.test(*address) != by_text.has_value()) {
    fail("test and exec disagree", pattern, input);
  }
  (void)p.exec(components(p));

  // One round may still normalise: a protocol written with characters its canonical form drops
  // ("\0https") keeps a default port that the canonical protocol then removes. After that round
  // the components are a fixed point.
  auto again = urlpattern::UrlPattern::compile(as_init(p), ignore_case);
  if (!again.ok()) fail("normalised components do not compile", pattern, again.error().message);
  auto third = urlpattern::UrlPattern::compile(as_init(*again), ignore_case);
  if (!third.ok()) fail("normalised components do not compile", pattern, third.error().message);
  if (components(*third) != components(*again)) {
    fail("normalised components change", pattern, input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  const std::string_view pattern = line(text, pos);
  const std::string_view input = pos <= text.size() ? line(text, pos) : std::string_view();
  std::optional<std::string_view> base;
  if (pos <= text.size()) base = line(text, pos);

  for (bool ignore_case : {false, true}) {
    auto compiled = urlpattern::UrlPattern::compile(pattern, base, ignore_case);
    if (compiled.ok()) check(*compiled, pattern, input, base, ignore_case);
  }
  if (auto remote = urlpattern::compile_remote_pattern(pattern); remote.ok()) {
    check(*remote, pattern, input, std::nullopt, false);
  }
  return 0;
}
