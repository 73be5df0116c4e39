// The URL parser on any bytes: parsing never fails on its own output, and a URL's href parses
// back to the same href. A line feed splits the input into a base and an input parsed against it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input, const std::string& href,
                       const std::string& again) {
  std::fprintf(stderr, "%s\n  input: %.*s\n  href:  %s\n  again: %s\n", what,
               static_cast<int>(input.size()), input.data(), href.c_str(), again.c_str());
  std::abort();
}

// Every getter runs (each serialises its part) and the href is a fixed point of the parser.
void check(const url::Url& u, std::string_view input) {
  const std::string href = u.href();
  (void)u.origin();
  (void)u.protocol();
  (void)u.host();
  (void)u.port();
  (void)u.search();
  (void)u.hash();
  auto again = url::parse(href);
  if (!again.ok()) fail("href does not parse", input, href, again.error().message);
  if (again->href() != href) fail("href changes when parsed again", input, href, again->href());
  if (again->origin() != u.origin()) fail("origin changes", input, u.origin(), again->origin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto u = url::parse(text); u.ok()) check(*u, text);

  const std::size_t split = text.find('\n');
  if (split == std::string_view::npos) return 0;
  auto base = url::parse(text.substr(0, split));
  if (!base.ok()) return 0;
  const std::string_view relative = text.substr(split + 1);
  if (auto u = url::parse(relative, &*base); u.ok()) check(*u, text);
  return 0;
}
