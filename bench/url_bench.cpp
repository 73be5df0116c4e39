// Parsing an address and reading its href, ours against the Rust `url` crate (the floor) on the
// same 11,564 addresses: the whole set, then each of its three parts. Bases are parsed once,
// before the runs, by each parser. The crate keeps the serialization as it parses, so its href
// is read for free, where ours is built by href().

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "floor_reporter.h"
#include "url/url.h"
#include "url_corpus.h"

extern "C" {
struct RustUrl;
RustUrl* url_floor_parse_base(const char* data, std::size_t len);
void url_floor_free_base(RustUrl* base);
std::size_t url_floor_href_size(const char* data, std::size_t len, const RustUrl* base);
std::size_t url_floor_href(const char* data, std::size_t len, const RustUrl* base, char* out,
                           std::size_t cap);
}

namespace {

struct Case {
  std::string input;
  std::shared_ptr<const url::Url> ours_base;
  std::shared_ptr<const RustUrl> floor_base;
  bool has_base = false;
};

struct Set {
  std::string name;
  std::vector<Case> cases;
};

const std::vector<Set>& sets() {
  static const std::vector<Set> all = [] {
    const auto corpus = url_corpus::make(ZENTROVA_SHARED_DIR);
    std::vector<Set> out{{"all", {}}, {"wpt", {}}, {"https", {}}, {"idn", {}}};
    const std::pair<std::size_t, const std::vector<url_corpus::Address>*> parts[] = {
        {1, &corpus.wpt}, {2, &corpus.https}, {3, &corpus.idn}};
    for (const auto& [index, addresses] : parts) {
      for (const auto& a : *addresses) {
        Case c{a.input, nullptr, nullptr, !a.base.empty()};
        if (c.has_base) {
          if (auto b = url::parse(a.base)) c.ours_base = std::make_shared<url::Url>(*b);
          c.floor_base = std::shared_ptr<const RustUrl>(
              url_floor_parse_base(a.base.data(), a.base.size()),
              [](const RustUrl* p) { url_floor_free_base(const_cast<RustUrl*>(p)); });
        }
        out[index].cases.push_back(c);
        out[0].cases.push_back(c);
      }
    }
    return out;
  }();
  return all;
}

// An entry whose base does not parse fails without being parsed, by either parser.
void floor_rust_url(benchmark::State& state, const Set* set) {
  for (auto _ : state) {
    std::size_t total = 0;
    for (const Case& c : set->cases) {
      if (c.has_base && !c.floor_base) continue;
      total += url_floor_href_size(c.input.data(), c.input.size(), c.floor_base.get());
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(set->cases.size()));
}

void ours(benchmark::State& state, const Set* set) {
  for (auto _ : state) {
    std::size_t total = 0;
    for (const Case& c : set->cases) {
      if (c.has_base && !c.ours_base) continue;
      const auto parsed = url::parse(c.input, c.ours_base.get());
      if (parsed) total += parsed->href().size() + 1;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(set->cases.size()));
}

// How often the two parsers agree, so that the reader knows both did the same work.
void print_agreement() {
  const Set& all = sets()[0];
  std::size_t same = 0;
  std::size_t both_fail = 0;
  std::vector<char> buffer(1 << 16);
  for (const Case& c : all.cases) {
    std::optional<std::string> ours;
    if (!c.has_base || c.ours_base) {
      if (auto parsed = url::parse(c.input, c.ours_base.get())) ours = parsed->href();
    }
    std::optional<std::string> floor;
    if (!c.has_base || c.floor_base) {
      const std::size_t n = url_floor_href(c.input.data(), c.input.size(), c.floor_base.get(),
                                           buffer.data(), buffer.size());
      if (n != 0) floor = std::string(buffer.data(), std::min(n - 1, buffer.size()));
    }
    if (ours == floor) (ours ? same : both_fail) += 1;
  }
  std::printf("%zu addresses: %zu parse to the same href in both, %zu fail in both, %zu differ\n",
              all.cases.size(), same, both_fail, all.cases.size() - same - both_fail);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Set& s : sets()) {
    benchmark::RegisterBenchmark(("floor_rust_url/" + s.name).c_str(), floor_rust_url, &s)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("ours/" + s.name).c_str(), ours, &s)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  print_agreement();
  FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
