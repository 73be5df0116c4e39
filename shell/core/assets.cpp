/*
 * Maps request paths to keys of brotli-compressed embedded assets, decompresses the first
 * candidate key found and picks a MIME type for the bytes. serve_asset drives the flow:
 * asset_candidates builds the keys to try in order, EmbeddedAssets::get decompresses one, and
 * asset_mime_type combines content sniffing with a table of file extensions. Only sniffing that
 * ends in plain text or generic binary falls back to the extension, so recognised markup and
 * binary signatures win over the name.
 */
#include "shell/assets.h"

#include <algorithm>

#include "base/utf.h"
#include "brotli/brotli.h"

namespace shell {
namespace {

// Returns -1 for any non-hex character, which percent_decode uses to leave malformed escapes
// untouched.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" and two hex digits become that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view s) {
  std::string bytes;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The escape needs two characters after "%", so "a%2" and "%zz" are copied byte for byte,
    // while "%41" becomes "A" and the loop skips both digits.
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      bytes += s[i];
    }
  }
  return bytes;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Each code point read from the bytes is re-encoded into the output; the loop depends on
    // next_code_point advancing pos past what it consumed.
    base::append_utf8(out, base::next_code_point(bytes, pos));
  }
  return out;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    // Only the tail of s is lowercased, so every suffix passed here must already be lowercase.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool starts_with_ci(std::span<const std::uint8_t> s, std::size_t at, std::string_view prefix) {
  // Callers pass at no larger than s.size(), so the subtraction cannot wrap.
  if (s.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    auto c = static_cast<char>(s[at + i]);
    // The mirror of ends_with_ci: content is uppercased, so prefixes must be written in uppercase.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool starts_with(std::span<const std::uint8_t> s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

constexpr std::string_view plain_text = "text/plain";
constexpr std::string_view octet_stream = "application/octet-stream";

// A small content sniffer after the WHATWG MIME Sniffing rules for unknown
// types: markup, then signatures of binary formats, then text or binary.
std::string_view sniff(std::span<const std::uint8_t> c) {
  using namespace std::literals;
  // Leading whitespace is skipped for the markup checks only; the binary signatures below are
  // matched from byte 0.
  std::size_t at = 0;
  while (at < c.size() &&
         (c[at] == '\t' || c[at] == '\n' || c[at] == '\f' || c[at] == '\r' || c[at] == ' ')) {
    ++at;
  }
  // "...followed by a tag-terminating byte": a space or ">".
  for (std::string_view tag : {"<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv, "<SCRIPT"sv, "<IFRAME"sv,
                               "<H1"sv, "<DIV"sv, "<FONT"sv, "<TABLE"sv, "<A"sv, "<STYLE"sv,
                               "<TITLE"sv, "<B"sv, "<BODY"sv, "<BR"sv, "<P"sv}) {
    // The tag must be followed by a space or ">", so "<Bold" does not match "<B", while "<BODY>"
    // fails "<B" and then matches "<BODY".
    if (starts_with_ci(c, at, tag) && c.size() > at + tag.size() &&
        (c[at + tag.size()] == ' ' || c[at + tag.size()] == '>')) {
      return "text/html";
    }
  }
  if (starts_with_ci(c, at, "<!--")) return "text/html";
  if (starts_with_ci(c, at, "<?XML")) return "text/xml";
  struct Signature {
    std::string_view bytes;
    std::string_view type;
  };
  static constexpr Signature signatures[] = {
      {"%PDF-"sv, "application/pdf"sv},
      {"\x89PNG\r\n\x1a\n"sv, "image/png"sv},
      {"GIF87a"sv, "image/gif"sv},
      {"GIF89a"sv, "image/gif"sv},
      {"\xff\xd8\xff"sv, "image/jpeg"sv},
      {"\x00\x00\x01\x00"sv, "image/x-icon"sv},
      {"BM"sv, "image/bmp"sv},
      {"\x00"
       "asm"sv,
       "application/wasm"sv},
      {"wOFF"sv, "font/woff"sv},
      {"wOF2"sv, "font/woff2"sv},
      {"\x00\x01\x00\x00"sv, "font/ttf"sv},
      {"OTTO"sv, "font/otf"sv},
  };
  // The first matching signature in table order wins.
  for (const auto& s : signatures) {
    if (starts_with(c, s.bytes)) return s.type;
  }
  // Fourteen bytes cover "RIFF", four bytes the check skips, and "WEBPVP".
  if (c.size() >= 14 && starts_with(c, "RIFF") && starts_with(c.subspan(8), "WEBPVP")) {
    return "image/webp";
  }
  // Binary data bytes: controls other than TAB, LF, FF, CR and ESC.
  for (std::uint8_t b : c) {
    // A single such byte anywhere makes the content binary; empty content has none and so counts
    // as plain text.
    if (b <= 0x08 || b == 0x0b || (b >= 0x0e && b <= 0x1a) || (b >= 0x1c && b <= 0x1f)) {
      return octet_stream;
    }
  }
  return plain_text;
}

std::string_view by_extension(std::string_view key) {
  struct Extension {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr Extension extensions[] = {
      {".html", "text/html"},     {".htm", "text/html"},         {".css", "text/css"},
      {".js", "text/javascript"}, {".mjs", "text/javascript"},   {".json", "application/json"},
      {".svg", "image/svg+xml"},  {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},    {".gif", "image/gif"},         {".webp", "image/webp"},
      {".ico", "image/x-icon"},   {".wasm", "application/wasm"}, {".woff", "font/woff"},
      {".woff2", "font/woff2"},   {".ttf", "font/ttf"},          {".otf", "font/otf"},
      {".txt", "text/plain"},     {".xml", "text/xml"},          {".pdf", "application/pdf"},
  };
  // Table order decides; ".woff2" keys do not end with ".woff", so the two font entries never
  // clash.
  for (const auto& e : extensions) {
    if (ends_with_ci(key, e.suffix)) return e.type;
  }
  // An empty view tells asset_mime_type that the extension is unknown.
  return {};
}

}  // namespace

// A missing key and a stream that fails to decompress both give nullopt, so serve_asset treats a
// corrupt asset like an absent one.
std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
  const std::span<const std::uint8_t>* stream = map_.assets.get(key);
  if (stream == nullptr) return std::nullopt;
  auto bytes = brotli::decompress(*stream);
  if (!bytes.ok()) return std::nullopt;
  return std::move(bytes).value();
}

// The spans are the compressed streams as stored, not decompressed content.
std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssets::iter()
    const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> all;
  for (const auto& e : map_.assets.entries) all.emplace_back(e.key, e.value);
  return all;
}

std::vector<CspHash> EmbeddedAssets::csp_hashes(std::string_view page_key) const {
  // Global hashes come first and the page's own follow; a page key with no entry gets the global
  // ones only.
  std::vector<CspHash> hashes(map_.global_hashes.begin(), map_.global_hashes.end());
  if (const auto* page = map_.page_hashes.get(page_key)) {
    hashes.insert(hashes.end(), page->begin(), page->end());
  }
  return hashes;
}

// Example: "/docs/" loses its trailing slash, decodes to "/docs", drops the leading slash and
// returns "/docs"; "" and "/" both become "/index.html".
std::string asset_key(std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = replace_invalid_utf8(percent_decode(request_path));
  // Stripping after decoding means a request for "%2Fa" also yields "/a" rather than "//a".
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return "/" + path;
}

std::vector<std::string> asset_candidates(std::string_view request_path) {
  const std::string key = asset_key(request_path);
  // For "/docs" the order is "/docs", "/docs.html", "/docs/index.html" and finally "/index.html".
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

std::string asset_mime_type(std::string_view key, std::span<const std::uint8_t> content) {
  // SVG is fixed by name before sniffing, since its text would otherwise sniff as XML or plain
  // text.
  if (ends_with_ci(key, ".svg")) return "image/svg+xml";
  const std::string_view sniffed = sniff(content);
  // Example: "/app.js" with ordinary text sniffs as text/plain and becomes text/javascript here; a
  // ".png" key whose bytes carry the PNG signature is typed by sniffing alone.
  if (sniffed == plain_text || sniffed == octet_stream) {
    const std::string_view named = by_extension(key);
    if (!named.empty()) return std::string(named);
  }
  return std::string(sniffed);
}

AssetResponse serve_asset(const EmbeddedAssets& assets, std::string_view request_path) {
  // The first candidate that get returns decides the response; later candidates are not tried.
  for (const std::string& key : asset_candidates(request_path)) {
    if (auto bytes = assets.get(key)) {
      std::string type = asset_mime_type(key, *bytes);
      return {200, std::move(type), std::move(*bytes)};
    }
  }
  return {500, std::string(plain_text), {}};
}

}  // namespace shell
