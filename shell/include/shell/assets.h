#pragma once
// The program's embedded assets: constant tables made at build time
// (tools/pack_assets), read without locks from any thread, and served on the
// shell's own local origin.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phf/phf.h"

namespace shell {

// One content-security-policy hash of a page's inline script or style.
struct CspHash {
  std::string_view algorithm;
  std::string_view value;
};

struct EmbeddedAssetMap {
  phf::Map<std::span<const std::uint8_t>> assets;  // asset key -> Brotli stream
  std::span<const CspHash> global_hashes;          // for every page
  phf::Map<std::span<const CspHash>> page_hashes;  // asset key -> that page's hashes
};

// The owned record with its four asset operations.
class EmbeddedAssets {
 public:
  explicit EmbeddedAssets(EmbeddedAssetMap map) : map_(map) {}

  // Set-up at ready time: there is nothing to prepare.
  void setup() const {}

  // The asset's bytes, decompressed into a new buffer; nothing when the key
  // is absent or its stream does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Every asset key with its stored (compressed) bytes, in table order.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iter() const;

  // The hashes for every page, then those recorded for this page.
  std::vector<CspHash> csp_hashes(std::string_view page_key) const;

 private:
  EmbeddedAssetMap map_;
};

struct AssetResponse {
  int status;  // 200, or 500 when no asset answers the path
  std::string mime_type;
  std::vector<std::uint8_t> body;
};

// The asset key a request path names: a trailing "/" removed, percent-escapes
// decoded (invalid UTF-8 replaced by U+FFFD), a leading "/" removed, an empty
// path taken as "index.html"; then "/" in front.
std::string asset_key(std::string_view request_path);

// The keys tried for a request path, in order: the key, the key + ".html",
// the key + "/index.html", then "/index.html".
std::vector<std::string> asset_candidates(std::string_view request_path);

// Media type of an asset, from its content, else (nothing or only plain text
// detected) from the key's extension; keys ending in ".svg" go by extension.
std::string asset_mime_type(std::string_view key, std::span<const std::uint8_t> content);

// Answers a request on the own local origin from the embedded assets: the
// first candidate that is present and decodes, as decompressed, with no
// content-security policy added; status 500 when none does.
AssetResponse serve_asset(const EmbeddedAssets& assets, std::string_view request_path);

}  // namespace shell
