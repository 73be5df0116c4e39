#pragma once
// An image as the image group hands it out: straight (not premultiplied) RGBA pixels, row by
// row from the top, 4 bytes per pixel. Immutable once made, so whoever holds it (a menu item's
// icon) may share it without a copy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/resources.h"

namespace shell::detail {

// The largest image the shell makes, by area (64 MiB of pixels), so that a strip 1 pixel high
// costs no more than a square; and the largest encoded file it reads.
inline constexpr std::uint64_t max_image_pixels = 4096ull * 4096ull;
inline constexpr std::size_t max_encoded_image_bytes = 32u << 20;

class Image : public Resource {
 public:
  static constexpr std::string_view kind_name = "an image";

  // `rgba` holds exactly width * height * 4 bytes (checked by whoever decodes the page's input).
  Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
      : width_(width), height_(height), rgba_(std::move(rgba)) {}

  std::string_view kind() const override { return kind_name; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::span<const std::uint8_t> rgba() const { return rgba_; }

 private:
  std::uint32_t width_, height_;
  std::vector<std::uint8_t> rgba_;
};

enum class ImageFormat { png, ico, jpeg };

// The format an encoded image's first bytes announce; none for any other (the decoders are given
// only these three, whatever else the platform could read).
std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> encoded);

struct DecodedImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // straight RGBA, width * height * 4 bytes
};

// What a platform decoder is given: the page's bytes once their structure shows them whole, or
// for an icon its largest image alone (the PNG inside it, or an icon file of that one image),
// since not every decoder reads PNG icons. `bytes` may point into the page's bytes or `owned`.
struct PreparedImage {
  ImageFormat format;
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint8_t> owned;
};
base::Result<PreparedImage> prepare_encoded_image(std::span<const std::uint8_t> encoded);

// Decodes prepared bytes with the platform's decoder (gdk-pixbuf, WIC). Defined by the backend
// the build links in (shell/gtk, shell/win), reached from the core through
// Backend::decode_image. Refuses, before it makes the pixels, an image of more than
// max_image_pixels.
base::Result<DecodedImage> decode_platform_image(ImageFormat format,
                                                 std::span<const std::uint8_t> encoded);

// "the image is too large: W x H pixels, at most N" when it is.
base::Result<void> check_image_size(std::uint64_t width, std::uint64_t height);

}  // namespace shell::detail
