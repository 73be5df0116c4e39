#pragma once
// The inputs the decoder is tested on, and the encoder settings of the
// pre-made fixture streams. Shared by the tests and tools/brotli_fixtures,
// which makes the streams with the build host's libbrotli, so that the
// Windows build can check the decoder without that library.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace brotli_corpus {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
  std::string name;
  Bytes data;
};

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small deterministic generator (xorshift64*), the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15ull + 1) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545f4914f6cdd1dull;
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

 private:
  std::uint64_t state_;
};

inline Bytes random_bytes(std::size_t n, std::uint64_t seed) {
  Random r(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(r.next() >> 56);
  return b;
}

// Sentences of common words with capitals, punctuation and some non-ASCII
// words: the static dictionary and its transforms get used.
inline Bytes word_text(std::size_t n, std::uint64_t seed) {
  static const char* const words[] = {
      "the",     "of",     "and",     "to",        "in",      "is",      "that",    "for",
      "with",    "as",     "on",      "by",        "this",    "from",    "at",      "not",
      "time",    "people", "world",   "because",   "between", "example", "through", "language",
      "program", "window", "printer", "character", "running", "printed", "quickly", "useful",
      "über",    "café",   "naïve",   "Zürich",    "東京",    "данные",  "…",       "señal",
      "html",    "body",   "script",  "function",  "return",  "string",  "<div>",   "</p>"};
  static const char* const joins[] = {" ", " ", " ", ", ", ". ", "; ", "\n", " (", ") ", "\""};
  Random r(seed);
  std::string s;
  bool capital = true;
  while (s.size() < n) {
    std::string w = words[r.below(sizeof words / sizeof *words)];
    auto upper = [](char& c) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    };
    if (capital || r.below(9) == 0) upper(w[0]);
    if (r.below(40) == 0) {
      for (auto& c : w) upper(c);
    }
    s += w;
    const char* j = joins[r.below(sizeof joins / sizeof *joins)];
    s += j;
    capital = j[0] == '.' || j[0] == '\n';
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// Little-endian records with slowly changing fields: signed and MSB contexts
// and long distance codes.
inline Bytes records(std::size_t n, std::uint64_t seed) {
  Random r(seed);
  Bytes b;
  std::uint32_t id = 1000, price = 50000;
  while (b.size() < n) {
    id += 1 + r.below(3);
    price += r.below(200) - 100;
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(id >> (8 * k)));
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(price >> (8 * k)));
    b.push_back(static_cast<std::uint8_t>(r.below(4)));
    b.push_back(0xff);
  }
  b.resize(n);
  return b;
}

inline Bytes repeated(std::size_t n) {
  Bytes b;
  const std::string unit = "abcabcabd";
  while (b.size() < n / 2) b.insert(b.end(), unit.begin(), unit.end());
  b.resize(n / 2);
  b.resize(n, 0);  // then a long run of zeros
  return b;
}

// Text taken from the shared reference folder, cut or repeated to n bytes.
inline Bytes shared_text(const std::string& shared_dir, std::size_t n) {
  Bytes all;
  for (const char* f : {"/reference/url.bs", "/testdata/wpt/urltestdata.json",
                        "/reference/urlpattern.bs", "/reference/webview2-abi.md"}) {
    Bytes part = read_file(shared_dir + f);
    all.insert(all.end(), part.begin(), part.end());
  }
  Bytes b;
  while (b.size() < n) b.insert(b.end(), all.begin(), all.end());
  b.resize(n);
  return b;
}

inline Bytes mixed(const std::string& shared_dir, std::size_t n) {
  Bytes b;
  const std::size_t part = n / 4;
  Bytes t = shared_text(shared_dir, part);
  Bytes w = word_text(part, 7);
  Bytes r = random_bytes(part / 2, 8);
  Bytes rec = records(part, 9);
  for (const Bytes* p : {&t, &w, &r, &rec}) b.insert(b.end(), p->begin(), p->end());
  b.resize(n, 'z');
  return b;
}

inline std::vector<Sample> samples(const std::string& shared_dir) {
  constexpr std::size_t k64 = 64 * 1024, m1 = 1024 * 1024;
  return {
      {"empty", {}},
      {"one", {'x'}},
      {"random_64k_minus_1", random_bytes(k64 - 1, 1)},
      {"random_64k_plus_1", random_bytes(k64 + 1, 2)},
      {"text_64k_minus_1", shared_text(shared_dir, k64 - 1)},
      {"text_64k", shared_text(shared_dir, k64)},
      {"text_64k_plus_1", shared_text(shared_dir, k64 + 1)},
      {"words_100k", word_text(100000, 3)},
      {"records_100k", records(100000, 4)},
      {"repeated_300k", repeated(300000)},
      {"json", read_file(shared_dir + "/testdata/wpt/urltestdata.json")},
      {"mixed_1m_minus_1", mixed(shared_dir, m1 - 1)},
      {"mixed_1m", mixed(shared_dir, m1)},
      {"mixed_1m_plus_1", mixed(shared_dir, m1 + 1)},
  };
}

// One pre-made stream: a sample compressed with these encoder settings.
struct Fixture {
  std::string sample;
  int quality;
  int window;
  std::string variant;  // "" or one of the names in variants() below

  std::string file_name() const {
    return sample + "-q" + std::to_string(quality) + "-w" + std::to_string(window) +
           (variant.empty() ? "" : "-" + variant) + ".br";
  }
};

// Settings beyond quality and window: distance parameters, block sizes, the
// font mode, no literal context modelling, and a stream written in flushed
// pieces with a metadata block.
inline std::vector<std::string> variants() {
  return {"postfix1_direct4", "postfix2_direct12", "postfix3_direct120", "font",
          "lgblock16",        "lgblock24",         "no_context",         "flushed"};
}

inline std::vector<Fixture> fixtures() {
  std::vector<Fixture> f;
  const int windows[] = {10, 16, 22, 24};
  const char* const small[] = {"empty",
                               "one",
                               "random_64k_minus_1",
                               "random_64k_plus_1",
                               "text_64k_minus_1",
                               "text_64k",
                               "text_64k_plus_1",
                               "words_100k",
                               "records_100k",
                               "repeated_300k"};
  for (const char* s : small) {
    for (int q = 0; q <= 11; ++q) {
      for (int w : windows) f.push_back({s, q, w, ""});
    }
  }
  for (const char* s : {"json", "mixed_1m_minus_1", "mixed_1m", "mixed_1m_plus_1"}) {
    for (int q : {0, 1, 2, 4, 6, 9, 11}) {
      for (int w : {16, 22, 24}) {
        if (q == 11 && w != 22 && std::string(s) != "mixed_1m") continue;
        f.push_back({s, q, w, ""});
      }
    }
  }
  for (const std::string& v : variants()) {
    for (const char* s : {"words_100k", "records_100k", "json"}) {
      for (int q : {2, 5, 9, 11}) f.push_back({s, q, 22, v});
    }
  }
  return f;
}

}  // namespace brotli_corpus
