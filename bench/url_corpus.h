/*
 * Builds the benchmark's address list in three parts. wpt_addresses reads the shared test file,
 * then make draws the rest from one Random, with https_of and idn_of both built on tail_of and the
 * word tables. The https part takes whatever count keeps the total at kTotal once the file's
 * entries and the kIdn internationalized addresses are counted. One generator feeds both loops in
 * turn, so adding, removing or reordering any draw changes every address generated after it.
 */
#pragma once
// The URL benchmark's input set: every entry of the web-platform tests' urltestdata.json (with its
// base), typical https addresses and addresses with internationalized hosts, 11,564 in all. The
// generated part is the same on every run (a fixed-seed generator, no clock, no locale).

#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace url_corpus {

struct Address {
  std::string input;
  std::string base;  // "" when parsed without a base
};

// File entries stay in file order and generated addresses in draw order; nothing is removed as a
// duplicate.
struct Corpus {
  std::vector<Address> wpt;
  std::vector<Address> https;
  std::vector<Address> idn;
};

// These two counts fix the sizes, and the https part gets the rest; with an empty file list it
// gets 11564 - 1673 = 9891 addresses.
inline constexpr std::size_t kTotal = 11564;
inline constexpr std::size_t kIdn = 1673;

// SplitMix64: small, fixed and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Each call moves state_ forward by a fixed step and then scrambles it, so a given seed always
  // yields the same sequence.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Maps a draw into 0..n-1 by remainder. chance(p) holds when that remainder is below p, so
  // chance(60) is true for remainders 0..59 of 100.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  // N comes from the array type, so only real arrays can be passed, and each pick costs exactly
  // one draw.
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

inline std::vector<Address> wpt_addresses(const std::string& shared_dir) {
  std::ifstream in(shared_dir + "/testdata/wpt/urltestdata.json", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // With exceptions off, a missing or malformed file parses to a discarded value, which fails
  // is_array, so the result is an empty list rather than an error.
  const auto all = nlohmann::json::parse(text, nullptr, false);
  std::vector<Address> out;
  if (!all.is_array()) return out;
  for (const auto& entry : all) {
    // Entries without a string input are skipped, and a base that is not a string becomes the
    // empty base.
    if (!entry.is_object() || !entry.contains("input") || !entry["input"].is_string()) continue;
    out.push_back({entry["input"].get<std::string>(),
                   entry["base"].is_string() ? entry["base"].get<std::string>() : ""});
  }
  return out;
}

inline constexpr const char* kWords[] = {
    "shop",  "caja",    "venta",  "api",     "static", "cdn",     "img",    "news",
    "mail",  "account", "login",  "search",  "docs",   "blog",    "store",  "pos",
    "media", "assets",  "v2",     "users",   "orders", "tickets", "report", "print",
    "app",   "portal",  "status", "payment", "cart",   "catalog", "help",   "support"};
inline constexpr const char* kTlds[] = {"com", "org", "net", "es", "de", "io", "co.uk", "com.mx"};
// The empty name makes some paths end in a bare slash.
inline constexpr const char* kFiles[] = {"index.html", "app.js",     "style.css",  "logo.png",
                                         "data.json",  "font.woff2", "report.pdf", ""};
inline constexpr const char* kKeys[] = {"id",  "q",          "page", "lang",
                                        "ref", "utm_source", "sort", "t"};
// Values mix percent-encoded text with a raw space, raw separators and raw non-ASCII, so queries
// hold both encoded and unencoded bytes.
inline constexpr const char* kValues[] = {"7",    "42",      "es-MX",      "caf%C3%A9",
                                          "a b",  "x&y=1",   "2026-12-16", "%E2%82%AC10",
                                          "true", "ordenes", "café",       "1,2,3"};

inline std::string host_of(Random& r) {
  std::string host;
  if (r.chance(60)) host += "www.";
  if (r.chance(30)) {
    host += r.pick(kWords);
    host += '.';
  }
  host += r.pick(kWords);
  if (r.chance(40)) {
    host += '-';
    host += r.pick(kWords);
  }
  host += '.';
  host += r.pick(kTlds);
  return host;
}

// Gives zero to four segments, some followed by /.. or /. dot segments, then always a slash and a
// file name, then an optional query of one to four pairs and an optional fragment. For example,
// segments api and docs with app.js give /api/docs/app.js.
inline std::string tail_of(Random& r) {
  std::string out;
  const std::size_t segments = r.below(5);
  for (std::size_t i = 0; i < segments; ++i) {
    out += '/';
    out += r.pick(kWords);
    if (r.chance(10)) out += "/..";
    if (r.chance(8)) out += "/.";
  }
  out += '/';
  out += r.pick(kFiles);
  if (r.chance(45)) {
    const std::size_t pairs = 1 + r.below(4);
    for (std::size_t i = 0; i < pairs; ++i) {
      out += i == 0 ? '?' : '&';
      out += r.pick(kKeys);
      out += '=';
      out += r.pick(kValues);
    }
  }
  if (r.chance(15)) {
    out += '#';
    out += r.pick(kWords);
  }
  return out;
}

inline std::string https_of(Random& r) {
  // The upper-case scheme, user info, upper-cased host and explicit ports (443 is the https
  // default) exercise case folding and port handling. The host loop changes only a-z.
  std::string out = r.chance(5) ? "HTTPS://" : "https://";
  if (r.chance(3)) out += "user:secret@";
  std::string host = host_of(r);
  if (r.chance(5)) {
    for (char& c : host) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  out += host;
  if (r.chance(10)) out += r.chance(50) ? ":443" : ":8443";
  out += tail_of(r);
  return out;
}

// Labels with characters outside ASCII, in several scripts, and their A-label forms.
inline constexpr const char* kIdnLabels[] = {
    "münchen",        "bücher",        "café",        "españa",       "niño",   "zürich",
    "ñandú",          "пример",        "москва",      "ελληνικά",     "例え",   "日本語",
    "中文网",         "한국",          "عربي",        "עברית",        "ไทย",    "भारत",
    "xn--mnchen-3ya", "xn--bcher-kva", "xn--caf-dma", "xn--e1afmkfd", "Bücher", "MÜNCHEN"};

inline std::string idn_of(Random& r) {
  std::string out = "https://";
  if (r.chance(40)) out += "www.";
  // Labels mix Unicode forms, A-label forms and mixed case, so one address can hold several of
  // them.
  out += r.pick(kIdnLabels);
  if (r.chance(30)) {
    out += '.';
    out += r.pick(kIdnLabels);
  }
  out += r.chance(10) ? "\xE3\x80\x82" : ".";  // U+3002, a full stop that maps to "."
  out += r.pick(kTlds);
  out += tail_of(r);
  return out;
}

inline Corpus make(const std::string& shared_dir) {
  Corpus c;
  c.wpt = wpt_addresses(shared_dir);
  // The seed fixes every generated address. The https loop must run before the idn loop because
  // both draw from r.
  Random r(0x5EED'0011'5640ull);
  const std::size_t https = kTotal - kIdn - c.wpt.size();
  for (std::size_t i = 0; i < https; ++i) c.https.push_back({https_of(r), ""});
  for (std::size_t i = 0; i < kIdn; ++i) c.idn.push_back({idn_of(r), ""});
  return c;
}

}  // namespace url_corpus
