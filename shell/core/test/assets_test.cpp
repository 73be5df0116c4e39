// The embedded assets: the program's real packed table (the fallback page),
// and hand-made tables for the fallbacks, broken streams and media types.

#include "shell/assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets_generated.h"
#include "phf/generator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes one for one into a string, so bodies compare against expected text and print
// readably when a check fails.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The fallback page, line by line, for the vendor host of this build.
std::string fallback_page() {
  // The host macro is spliced into the redirect script, so the expected size is a fixed part plus
  // the host's length; every other piece must match the packed page byte for byte.
  return std::string("<!DOCTYPE html>\n") + "<html lang=\"es\">\n" +
         "<head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width, initial-scale=1\">\n" +
         "<title>Zentrova</title>\n" +
         "<style>html,body{height:100%;margin:0;font-family:system-ui,sans-serif;"
         "background:#0b4d33;color:#fff;display:flex;align-items:center;"
         "justify-content:center;text-align:center}</style>\n" +
         "</head>\n" +
         "<body><div><h1>Zentrova</h1><p>Cargando el punto de venta\xe2\x80\xa6</p></div>\n" +
         "<script>location.replace(\"https://" + ZENTROVA_VENDOR_HOST + "/\");</script>\n" +
         "</body></html>\n";
}

// The generated table holds one entry under one displacement pair of zeros, no hashes at all, and
// a per-page table sharing the assets table's hash key.
TEST(EmbeddedAssets, PackedTableHoldsOnlyTheFallbackPage) {
  const shell::EmbeddedAssetMap& map = zentrova_embedded_assets();
  ASSERT_EQ(map.assets.entries.size(), 1u);
  EXPECT_EQ(map.assets.entries[0].key, "/index.html");
  ASSERT_EQ(map.assets.displacements.size(), 1u);
  EXPECT_EQ(map.assets.displacements[0], (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
  EXPECT_TRUE(map.global_hashes.empty());
  EXPECT_TRUE(map.page_hashes.displacements.empty());
  EXPECT_TRUE(map.page_hashes.entries.empty());
  EXPECT_EQ(map.page_hashes.key, map.assets.key);

  const shell::EmbeddedAssets assets(map);
  assets.setup();
  const std::string page = fallback_page();
  // 479 bytes besides the host: 499 with pos.zentrova.example.
  ASSERT_EQ(page.size(), 479 + std::string_view(ZENTROVA_VENDOR_HOST).size());
  auto got = assets.get("/index.html");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(text(*got), page);
  // get matches keys exactly: a different case or a missing leading slash finds nothing, since
  // path normalising belongs to asset_key and serve_asset.
  EXPECT_FALSE(assets.get("/INDEX.HTML").has_value());
  EXPECT_FALSE(assets.get("index.html").has_value());

  const auto listed = assets.iter();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, "/index.html");
  // iter lists the stored streams without decoding them, which is why the listed entry is shorter
  // than the page.
  EXPECT_LT(listed[0].second.size(), page.size());  // stored compressed

  // No hashes anywhere; the per-page map has no pairs, so it answers at once.
  EXPECT_TRUE(assets.csp_hashes("/index.html").empty());
  EXPECT_EQ(map.page_hashes.get("/index.html"), nullptr);
}

// With the page as the only entry, every path, including bad percent escapes and non-UTF-8 bytes,
// ends at /index.html and gets 200 with text/html.
TEST(EmbeddedAssets, EveryPathIsAnsweredWithTheFallbackPage) {
  const shell::EmbeddedAssets assets(zentrova_embedded_assets());
  const std::string page = fallback_page();
  for (const char* path : {"/", "", "/index.html", "/INDEX.HTML", "/a/b/", "/%69ndex.html", "%FF",
                           "/deep/er/and/deeper/still/app.js", "//", "/index", "/%", "/\xff\xfe"}) {
    const shell::AssetResponse r = shell::serve_asset(assets, path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.mime_type, "text/html") << path;
    EXPECT_EQ(text(r.body), page) << path;
  }
}

// asset_key maps empty, "/" and "//" to /index.html, adds a missing leading slash, drops one
// trailing slash, decodes percent escapes including %2F, turns undecodable results into the
// replacement character, leaves malformed escapes as written and keeps case.
TEST(EmbeddedAssets, KeyDerivation) {
  struct Case {
    const char* path;
    const char* key;
  };
  for (const Case& c :
       {Case{"/", "/index.html"}, Case{"", "/index.html"}, Case{"//", "/index.html"},
        Case{"/index.html", "/index.html"}, Case{"/a/b/", "/a/b"}, Case{"a/b", "/a/b"},
        Case{"/a//", "/a/"}, Case{"/%69ndex.html", "/index.html"}, Case{"/a%2Fb", "/a/b"},
        Case{"/%2F", "//"}, Case{"%FF", "/\xef\xbf\xbd"}, Case{"/%e2%80%A6", "/\xe2\x80\xa6"},
        Case{"/%e2%80", "/\xef\xbf\xbd"}, Case{"/%zz", "/%zz"}, Case{"/%4", "/%4"},
        Case{"/100%", "/100%"}, Case{"/a%20b", "/a b"}, Case{"/INDEX.HTML", "/INDEX.HTML"}}) {
    EXPECT_EQ(shell::asset_key(c.path), c.key) << c.path;
  }
  // Candidates are tried in order: the key, the key with .html, index.html under it, then the root
  // page as the last fallback.
  EXPECT_EQ(shell::asset_candidates("/a/b/"),
            (std::vector<std::string>{"/a/b", "/a/b.html", "/a/b/index.html", "/index.html"}));
}

// A Brotli stream of uncompressed meta-blocks holding `content`.
Bytes stored(std::string_view content) {
  // acc gathers the bits of the byte being built and n is the position the next bit takes in it.
  Bytes out;
  std::uint32_t acc = 0;
  int n = 0;
  // Appends the low bits of v, least significant first; when bit 7 is placed the byte is flushed
  // and n set to -1, so the loop's ++n restarts it at 0.
  auto put = [&](std::uint32_t v, int bits) {
    for (int i = 0; i < bits; ++i, ++n) {
      acc |= ((v >> i) & 1u) << n;
      if (n == 7) {
        out.push_back(static_cast<std::uint8_t>(acc));
        acc = 0;
        n = -1;
      }
    }
  };
  // Pads with zero bits to the next byte boundary, where the uncompressed content and the stream's
  // end must start; at n == 0 nothing is pending and nothing is written.
  auto align = [&] {
    if (n > 0) put(0, 8 - n);
  };
  put(0, 1);  // 16-bit window
  // The length goes in 16 bits as len - 1, so blocks hold at most 65536 bytes: 70000 bytes give
  // 65536 and 4464, and empty content gives no block at all.
  for (std::size_t at = 0; at < content.size(); at += 65536) {
    const std::size_t len = std::min<std::size_t>(65536, content.size() - at);
    put(0, 1);  // not last
    put(0, 2);  // four length nibbles
    put(static_cast<std::uint32_t>(len - 1), 16);
    put(1, 1);  // uncompressed
    align();
    out.insert(out.end(), content.begin() + at, content.begin() + at + len);
  }
  put(1, 1);  // last, and empty
  put(1, 1);
  align();
  return out;
}

// A table made the way the packer makes one, over the given streams.
struct TestMap {
  // keys and streams own the data that entries refer to through string views and spans.
  std::vector<std::string> keys;
  std::vector<Bytes> streams;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::vector<phf::Entry<std::span<const std::uint8_t>>> entries;

  // Entries are built only after every key and stream is stored, since a later push_back could
  // move the storage they point into; they follow the generated order so each slot holds the key
  // the hash places there.
  explicit TestMap(std::vector<std::pair<std::string, Bytes>> assets) {
    for (auto& [k, s] : assets) {
      keys.push_back(k);
      streams.push_back(std::move(s));
    }
    std::vector<std::string_view> views(keys.begin(), keys.end());
    auto table = phf::generate(views);
    pairs = table->displacements;
    for (std::size_t i : table->order) entries.push_back({keys[i], streams[i]});
    key = table->key;
  }
  // Builds the assets table from the stored pairs, entries and key, with no global hashes and an
  // empty per-page table sharing the same key.
  shell::EmbeddedAssetMap map() const { return {{pairs, entries, key}, {}, {{}, {}, key}}; }
  std::uint64_t key = 0;
};

const Bytes broken = {0x06, 0x00};  // a complete empty stream followed by junk

// The broken streams count as absent for get, yet iter still lists all five because it does not
// decode; serve_asset skips failing candidates, and when the root page fails too the answer is 500
// with an empty body.
TEST(EmbeddedAssets, StreamsThatDoNotDecodeCountAsAbsent) {
  const TestMap t({{"/index.html", broken},
                   {"/app.html", stored("<!doctype html><p>app")},
                   {"/docs/index.html", stored("<html><p>docs")},
                   {"/x", broken},
                   {"/x.html", stored("<p>x</p>")}});
  const shell::EmbeddedAssets assets(t.map());
  EXPECT_FALSE(assets.get("/index.html").has_value());
  EXPECT_EQ(assets.iter().size(), 5u);

  struct Case {
    const char* path;
    int status;
    const char* body;
  };
  for (const Case& c :
       {Case{"/app", 200, "<!doctype html><p>app"}, Case{"/app.html", 200, "<!doctype html><p>app"},
        Case{"/docs/", 200, "<html><p>docs"},
        Case{"/x", 200, "<p>x</p>"},  // "/x" is broken: "/x.html" answers
        Case{"/", 500, ""},           // the last fallback is broken too
        Case{"/missing", 500, ""}}) {
    const shell::AssetResponse r = shell::serve_asset(assets, c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(text(r.body), c.body) << c.path;
    if (r.status == 200) {
      EXPECT_EQ(r.mime_type, "text/html") << c.path;
    }
  }

  // A table with nothing in it.
  const shell::EmbeddedAssets none(shell::EmbeddedAssetMap{{{}, {}, 1}, {}, {{}, {}, 1}});
  // An empty table still needs a key, here 1; serving "/" finds nothing and answers 500.
  EXPECT_EQ(shell::serve_asset(none, "/").status, 500);
  EXPECT_TRUE(none.iter().empty());
}

// Global hashes come first, then the page's own in stored order; a path absent from the per-page
// table gets only the global ones.
TEST(EmbeddedAssets, CspHashesGlobalThenPerPage) {
  static constexpr shell::CspHash global[] = {{"sha256", "g"}};
  static constexpr shell::CspHash page[] = {{"sha256", "p1"}, {"sha384", "p2"}};
  static const std::span<const shell::CspHash> page_list(page);
  const std::vector<std::string_view> keys = {"/index.html"};
  auto table = phf::generate(keys);
  ASSERT_TRUE(table.has_value());
  const phf::Entry<std::span<const shell::CspHash>> entries[] = {{"/index.html", page_list}};
  const shell::EmbeddedAssets assets(shell::EmbeddedAssetMap{
      {{}, {}, table->key}, global, {table->displacements, entries, table->key}});
  const auto hashes = assets.csp_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 3u);
  EXPECT_EQ(hashes[0].value, "g");
  EXPECT_EQ(hashes[1].value, "p1");
  EXPECT_EQ(hashes[2].algorithm, "sha384");
  ASSERT_EQ(assets.csp_hashes("/other.html").size(), 1u);
}

// Content is sniffed first: markup found after leading blanks, in any case, and known signatures
// win over the extension; .svg is decided by extension alone; otherwise the extension decides,
// then text/plain for text or application/octet-stream for other bytes.
TEST(EmbeddedAssets, MediaTypes) {
  using namespace std::literals;
  struct Case {
    const char* key;
    std::string_view content;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "<!DOCTYPE html>\n<html>", "text/html"},
      {"/page", "  \n<HTML lang=es>", "text/html"},  // markup wins over no extension
      {"/notes.txt", "<p>para</p>", "text/html"},    // and over the extension
      {"/a.html", "plain words", "text/html"},       // plain text: the extension
      {"/style.css", "body{}", "text/css"},
      {"/app.js", "export const a = 1;", "text/javascript"},
      {"/data.json", "{\"a\":1}", "application/json"},
      {"/readme", "just text", "text/plain"},
      {"/blob", "\x01\x02\x03"sv, "application/octet-stream"},
      {"/blob.wasm", "\x01\x02\x03"sv, "application/wasm"},
      {"/icon", "\x89PNG\r\n\x1a\n\0\0"sv, "image/png"},
      {"/icon.jpg", "\x89PNG\r\n\x1a\n\0\0"sv, "image/png"},  // content first
      {"/logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"},
      {"/logo.svg", "<html><p>not an svg</p>", "image/svg+xml"},  // by extension at once
      {"/feed", "<?xml version=\"1.0\"?><rss/>", "text/xml"},
      {"/photo", "\xff\xd8\xff\xe0"sv, "image/jpeg"},
      {"/anim", "GIF89a...", "image/gif"},
      {"/x", "RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
      {"/font", "wOF2rest", "font/woff2"},
      {"/empty.css", "", "text/css"},
      {"/empty", "", "text/plain"},
      {"/abbr", "<ab>", "text/plain"},  // "<A" must be followed by a space or ">"
  };
  for (const Case& c : cases) {
    // The sv literals keep their embedded zero bytes, which the span passes to the sniffer.
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.content.data());
    EXPECT_EQ(shell::asset_mime_type(c.key, std::span(p, c.content.size())), c.type)
        << c.key << " " << c.content;
  }
}

// 70000 bytes take the two-block path; the empty stream has no block and must decode to an empty
// body rather than count as absent.
TEST(EmbeddedAssets, StoredHelperMakesValidStreams) {
  // The hand-made streams above are only as good as this helper.
  std::string big(70000, 'q');
  const TestMap t({{"/big.txt", stored(big)}, {"/empty.txt", stored("")}});
  const shell::EmbeddedAssets assets(t.map());
  auto b = assets.get("/big.txt");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(text(*b), big);
  auto e = assets.get("/empty.txt");
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->empty());
}

}  // namespace
