// The platform's decoder on small files of each format, on files it must refuse, and on an
// image that announces more pixels than the shell makes.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/image.h"

namespace shell::detail {
namespace {

std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(ZENTROVA_SOURCE_DIR "/tests/shell/images/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageDecoder, DecodesToStraightRgba) {
  struct Case {
    const char* file;
    ImageFormat format;  // what the decoder is given
    std::uint32_t width, height;
    std::vector<std::uint8_t> first_pixels;  // the leading pixels, exactly
  };
  const std::vector<Case> cases = {
      {"pixels.png", ImageFormat::png, 3, 2, {255, 0, 0, 255, 0,   255, 0,   128, 0, 0, 255, 0,
                                              1,   2, 3, 4,   250, 251, 252, 253, 9, 8, 7,   6}},
      {"rgb.png", ImageFormat::png, 2, 1, {10, 20, 30, 255, 40, 50, 60, 255}},
      // The icon's largest image, a PNG inside.
      {"icon.ico", ImageFormat::png, 32, 32, {10, 200, 10, 255}},
      // Bitmap images: an icon file of the largest one alone.
      {"bitmaps.ico", ImageFormat::ico, 16, 16, {200, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = fixture(c.file);
    auto prepared = prepare_encoded_image(bytes);
    ASSERT_TRUE(prepared.ok()) << c.file << ": " << prepared.error().message;
    EXPECT_EQ(prepared->format, c.format) << c.file;
    auto decoded = decode_platform_image(prepared->format, prepared->bytes);
    ASSERT_TRUE(decoded.ok()) << c.file << ": " << decoded.error().message;
    EXPECT_EQ(decoded->width, c.width) << c.file;
    EXPECT_EQ(decoded->height, c.height) << c.file;
    ASSERT_EQ(decoded->rgba.size(), std::size_t{c.width} * c.height * 4) << c.file;
    EXPECT_EQ(std::vector<std::uint8_t>(decoded->rgba.begin(),
                                        decoded->rgba.begin() + c.first_pixels.size()),
              c.first_pixels)
        << c.file;
  }
}

TEST(ImageDecoder, JpegIsNearItsColour) {
  auto decoded = decode_platform_image(ImageFormat::jpeg, fixture("photo.jpg"));
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  ASSERT_EQ(decoded->width, 8u);
  ASSERT_EQ(decoded->height, 4u);
  for (std::size_t i = 0; i < decoded->rgba.size(); i += 4) {
    EXPECT_NEAR(decoded->rgba[i], 0x33, 6);
    EXPECT_NEAR(decoded->rgba[i + 1], 0x66, 6);
    EXPECT_NEAR(decoded->rgba[i + 2], 0xcc, 6);
    EXPECT_EQ(decoded->rgba[i + 3], 255);
  }
}

TEST(ImageDecoder, RefusesWhatItCannotOrMustNotDecode) {
  std::vector<std::uint8_t> png = fixture("pixels.png");
  std::vector<std::uint8_t> scrambled = png;
  for (std::size_t i = 16; i < scrambled.size(); ++i) scrambled[i] ^= 0x5A;
  struct Case {
    const char* name;
    ImageFormat format;
    std::vector<std::uint8_t> bytes;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"scrambled", ImageFormat::png, scrambled, "the image could not be decoded"},
      {"a PNG as JPEG", ImageFormat::jpeg, png, "the image could not be decoded"},
      {"empty", ImageFormat::ico, {}, "the image could not be decoded"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_platform_image(c.format, c.bytes);
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error().message.rfind(c.error_start, 0), 0u)
        << c.name << ": " << decoded.error().message;
  }
}

// The JPEG fixture with its frame header saying 60000 x 50000.
std::vector<std::uint8_t> huge_jpeg() {
  std::vector<std::uint8_t> jpeg = fixture("photo.jpg");
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = 50000 >> 8;
      jpeg[i + 6] = 50000 & 0xFF;
      jpeg[i + 7] = 60000 >> 8;
      jpeg[i + 8] = 60000 & 0xFF;
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header in photo.jpg";
  return jpeg;
}

// An image announcing more pixels than the shell makes is refused before a decoder sees it; a
// decoder given such a PNG refuses it too, whether by its size or as undecodable.
TEST(ImageDecoder, AnnouncedSizeBeyondTheLimitIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"png", fixture("huge.png"),
       "the image is too large: 100000 x 100000 pixels, at most 16777216 pixels in all"},
      {"jpeg", huge_jpeg(),
       "the image is too large: 60000 x 50000 pixels, at most 16777216 pixels in all"},
  };
  for (const Case& c : cases) {
    auto prepared = prepare_encoded_image(c.bytes);
    ASSERT_FALSE(prepared.ok()) << c.name;
    EXPECT_EQ(prepared.error().message, c.error) << c.name;
  }
  EXPECT_FALSE(decode_platform_image(ImageFormat::png, fixture("huge.png")).ok());
}

}  // namespace
}  // namespace shell::detail
