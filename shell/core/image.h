#pragma once
// An image as the image group hands it out: straight (not premultiplied) RGBA pixels, row by
// row from the top, 4 bytes per pixel. Immutable once made, so whoever holds it (a menu item's
// icon) may share it without a copy.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/resources.h"

namespace shell::detail {

// The largest image the shell makes: 16384 x 16384 would be 1 GiB of pixels, so the area is
// bounded rather than each side (a 1 x 67108864 strip is as costly as 8192 x 8192).
inline constexpr std::uint64_t max_image_pixels = 8192ull * 8192ull;
inline constexpr std::uint32_t max_image_side = 16384;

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

}  // namespace shell::detail
