// The image group: images made from RGBA bytes, encoded bytes or a file, kept as resources of
// the calling window, and their pixels and size.

#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>

#include "core/groups.h"
#include "core/image.h"
#include "shell/args.h"
#include "shell/builtin_commands.h"

namespace shell::detail {

// Answers from the leading bytes alone; the rest of the file is judged later by
// prepare_encoded_image and the decoder.
std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> encoded) {
  // Input shorter than the magic never matches, so the comparison never reads past the end.
  const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return encoded.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), encoded.begin());
  };
  // The eight-byte PNG signature.
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return ImageFormat::png;
  // The JPEG start-of-image marker followed by the first byte of the next marker.
  if (starts({0xFF, 0xD8, 0xFF})) return ImageFormat::jpeg;
  // An icon directory: reserved 0, type 1, at least one image.
  if (starts({0, 0, 1, 0}) && encoded.size() >= 6 && (encoded[4] | encoded[5]) != 0)
    return ImageFormat::ico;
  // Anything else, including an empty span, is refused by the caller as an unknown format.
  return std::nullopt;
}

// Shared by the raw-pixel path and the announced sizes of encoded files, so both obey one limit.
base::Result<void> check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) {
    return base::Error{"the image is empty: " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels"};
  }
  // Each side is checked before the product, so the product is only taken of sides each at most
  // max_image_pixels.
  if (width > max_image_pixels || height > max_image_pixels || width * height > max_image_pixels) {
    return base::Error{"the image is too large: " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels, at most " +
                       std::to_string(max_image_pixels) + " pixels in all"};
  }
  // An empty Result means the size is accepted.
  return {};
}

namespace {

// Big-endian, as PNG stores lengths and sizes: bytes 00 00 01 00 read as 256.
std::uint32_t read_be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
// Little-endian, as ICO stores sizes and offsets: bytes 00 01 00 00 read as 256.
std::uint32_t read_le32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at + 3]} << 24) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 1]} << 8) | b[at];
}

// A decoder given a cut-off file may hand back the part it read, filled up; the file's own
// structure says whether it is whole.
bool png_is_whole(std::span<const std::uint8_t> png) {
  // Chunks start after the eight-byte signature.
  std::size_t at = 8;
  // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, so it spans 12 +
  // length bytes.
  while (at + 12 <= png.size()) {
    const std::uint64_t length = read_be32(png, at);
    // Reaching the IEND chunk while walking from the start means the file is whole.
    if (std::equal(png.begin() + at + 4, png.begin() + at + 8, "IEND")) return true;
    // For example, an IHDR chunk of length 13 at offset 8 puts the next chunk at 8 + 25 = 33.
    at += 12 + length;
  }
  return false;
}

// Scans backwards from the end, so data trailing after the end marker is still accepted.
bool jpeg_is_whole(std::span<const std::uint8_t> jpeg) {
  // The end-of-image marker; entropy-coded data never holds 0xFF 0xD9.
  for (std::size_t i = jpeg.size(); i >= 4; --i) {
    // With i at least 4, only pairs starting at index 2 or later are checked, so the leading FF D8
    // is never taken for an end.
    if (jpeg[i - 2] == 0xFF && jpeg[i - 1] == 0xD9) return true;
  }
  // No end marker anywhere past the start: the file is treated as cut off.
  return false;
}

// The size a PNG's header or a JPEG's frame header announces; none when it is not found (the
// decoder then judges the file).
std::optional<std::pair<std::uint32_t, std::uint32_t>> announced_size(
    ImageFormat format, std::span<const std::uint8_t> bytes) {
  // IHDR must be the first chunk, at a fixed offset after the signature and its length field.
  if (format == ImageFormat::png) {
    if (bytes.size() < 24 || !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR"))
      return std::nullopt;
    // Width at offset 16, height at offset 20, each big-endian.
    return std::pair{read_be32(bytes, 16), read_be32(bytes, 20)};
  }
  // ICO and any other format announce no size here.
  if (format != ImageFormat::jpeg) return std::nullopt;
  // Segments begin after the two-byte start-of-image marker.
  std::size_t at = 2;
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
    const std::uint8_t marker = bytes[at + 1];
    // A segment's length counts its own two length bytes but not the marker.
    const std::size_t length = (bytes[at + 2] << 8) | bytes[at + 3];
    // Start-of-frame markers are C0 to CF, minus C4 (Huffman tables), C8 and CC (arithmetic
    // conditioning), which share that range.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // A frame header shorter than its size fields gives no announced size.
      if (at + 9 > bytes.size()) return std::nullopt;
      // The frame header holds precision, then height, then width; the pair is returned width
      // first, as for PNG.
      return std::pair{static_cast<std::uint32_t>((bytes[at + 7] << 8) | bytes[at + 8]),
                       static_cast<std::uint32_t>((bytes[at + 5] << 8) | bytes[at + 6])};
    }
    // Start of scan means compressed data follows; a length below 2 would keep the walk from
    // moving forward.
    if (marker == 0xDA || length < 2) return std::nullopt;  // image data before any frame
    // For example, a segment at 2 with length 16 puts the next marker at 20.
    at += 2 + length;
  }
  // Running off the bytes or meeting a non-FF byte ends the search without a size.
  return std::nullopt;
}

// Refused here, so that no decoder is asked to make (or, as some do, to read) that many pixels.
base::Result<void> check_announced(ImageFormat format, std::span<const std::uint8_t> bytes) {
  // A file whose size cannot be found passes here and is left to the decoder.
  if (auto size = announced_size(format, bytes)) return check_image_size(size->first, size->second);
  return {};
}

}  // namespace

// The result either views the caller's bytes (PNG, JPEG, PNG inside an ICO) or owns a rebuilt
// single-image ICO in `owned`, with `bytes` then viewing that.
base::Result<PreparedImage> prepare_encoded_image(std::span<const std::uint8_t> encoded) {
  // One error text serves every check that finds the file cut short.
  const base::Error incomplete{"the image could not be decoded: the file is incomplete"};
  const auto format = sniff_image_format(encoded);
  if (!format) {
    return base::Error{"the bytes are not an image of a known format (PNG, ICO or JPEG)"};
  }
  if (*format == ImageFormat::png) {
    if (!png_is_whole(encoded)) return incomplete;
    if (auto fits = check_announced(*format, encoded); !fits) return fits.error();
    return PreparedImage{*format, encoded, {}};
  }
  if (*format == ImageFormat::jpeg) {
    if (!jpeg_is_whole(encoded)) return incomplete;
    if (auto fits = check_announced(*format, encoded); !fits) return fits.error();
    return PreparedImage{*format, encoded, {}};
  }
  // The image count from the icon directory, little-endian; sniffing has already ensured it is not
  // zero.
  const std::size_t count = encoded[4] | (encoded[5] << 8);
  // Each directory entry is 16 bytes after the 6-byte header: three images need at least 54 bytes.
  if (encoded.size() < 6 + 16 * count) return incomplete;
  // Starts past the last entry; the first entry always replaces it, since its area is at least 1.
  std::size_t best = count;
  std::uint64_t best_area = 0, best_bits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    // An ICO stores 256 pixels as 0 in its one-byte width and height.
    const std::uint64_t w = encoded[entry] == 0 ? 256 : encoded[entry];
    const std::uint64_t h = encoded[entry + 1] == 0 ? 256 : encoded[entry + 1];
    const std::uint64_t bits = encoded[entry + 6] | (encoded[entry + 7] << 8);
    const std::uint64_t size = read_le32(encoded, entry + 8);
    const std::uint64_t offset = read_le32(encoded, entry + 12);
    // Every entry's data must lie wholly inside the file, not only the chosen one.
    if (size == 0 || offset + size > encoded.size()) return incomplete;
    // The largest area wins, ties going to more bits per pixel: 48 x 48 at 8 bits beats 32 x 32 at
    // 32 bits.
    if (w * h > best_area || (w * h == best_area && bits > best_bits)) {
      best = i;
      best_area = w * h;
      best_bits = bits;
    }
  }
  const std::size_t entry = 6 + 16 * best;
  // The chosen image's data, by its offset and size.
  const auto image = encoded.subspan(read_le32(encoded, entry + 12), read_le32(encoded, entry + 8));
  // A PNG stored inside the icon is handed on as a plain PNG, with the same wholeness and size
  // checks.
  if (sniff_image_format(image) == ImageFormat::png) {
    if (!png_is_whole(image)) return incomplete;
    if (auto fits = check_announced(ImageFormat::png, image); !fits) return fits.error();
    return PreparedImage{ImageFormat::png, image, {}};
  }
  // Otherwise a new icon file is built holding only the chosen image.
  PreparedImage one{ImageFormat::ico, {}, {}};
  // Reserved 0, type 1 and a count of 1, little-endian.
  one.owned = {0, 0, 1, 0, 1, 0};
  // The first 12 bytes of the chosen entry are copied: size fields, colours, planes, bits and data
  // size.
  one.owned.insert(one.owned.end(), encoded.begin() + entry, encoded.begin() + entry + 12);
  // The entry's offset is rewritten as 22, the header plus one entry, because the data follows
  // directly.
  for (std::uint32_t offset = 6 + 16, k = 0; k < 4; ++k)
    one.owned.push_back((offset >> (8 * k)) & 0xFF);
  one.owned.insert(one.owned.end(), image.begin(), image.end());
  // Set after all appends, since growing the vector could move its storage.
  one.bytes = one.owned;
  return one;
}

namespace {

// Standard base64 with padding: the single byte 0x4D gives 19 and 16, so "TQ==".
std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes yields four characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Whole three-byte groups become four six-bit indices.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One or two bytes left over are padded with '=' to four characters.
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The file's bytes, when it is a readable file of at most max_encoded_image_bytes.
base::Result<std::vector<std::uint8_t>> read_image_file(const std::string& path) {
  // A missing or unreadable path fails here with the path in the message.
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Error{"could not open the image file " + path};
  std::vector<std::uint8_t> bytes;
  char buffer[64 * 1024];
  // The last read may fill the buffer only partly; gcount still reports those bytes.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    // The limit is checked before appending, so a file far too large is never held whole.
    if (bytes.size() + static_cast<std::size_t>(in.gcount()) > max_encoded_image_bytes) {
      return base::Error{"the image file " + path + " is larger than " +
                         std::to_string(max_encoded_image_bytes) + " bytes"};
    }
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
  }
  // End of file ends the loop normally; only a read failure is an error.
  if (in.bad()) return base::Error{"could not read the image file " + path};
  return bytes;
}

class ImageGroup : public Group {
 public:
  using Group::Group;
  // Commands under this group name are routed to handle.
  std::string_view name() const override { return builtin::image::group; }

  bool handle(std::string_view command, CommandCall& call) override {
    const auto& names = builtin::image::commands;
    // Names not listed for the image group are not handled here, and false says so.
    if (std::find(names.begin(), names.end(), command) == names.end()) return false;
    // Images are owned by the calling window, and only that owner can look them up.
    const auto owner = calling_window(manager_, call);
    if (!owner) {
      call.reply.reject_message("window " + call.webview.window_label + " not found");
      return true;
    }
    if (command == "new") {
      make_from_rgba(call, *owner);
    } else if (command == "from_bytes") {
      // Bytes sent as a raw payload are used directly, skipping the decoding of a JSON argument.
      if (call.payload.kind == Payload::Kind::bytes) {
        make_from_encoded(call, *owner, call.payload.bytes);
      } else {
        auto bytes = decode_bytes(call, call.command, "bytes");
        if (!bytes) return reject(call, bytes.error());
        make_from_encoded(call, *owner, *bytes);
      }
    } else if (command == "from_path") {
      auto path = decode_string(call, call.command, "path");
      if (!path) return reject(call, path.error());
      auto bytes = read_image_file(*path);
      if (!bytes) return reject(call, bytes.error());
      make_from_encoded(call, *owner, *bytes);
    } else {
      // Every other listed command reads an existing image, by a resource id the calling window
      // owns.
      auto rid = decode_u32(call, call.command, "rid");
      if (!rid) return reject(call, rid.error());
      auto image = manager_.resources().get<Image>(*rid, *owner);
      if (!image) return reject(call, image.error());
      if (command == "rgba") {
        // Base64 text: a third of the JSON array's size, and a large image's text goes through
        // the data channel.
        call.reply.resolve(json_string(base64_encode((*image)->rgba())));
      } else {
        // Any listed command other than the ones above answers the size as a JSON object.
        call.reply.resolve("{\"width\":" + std::to_string((*image)->width()) +
                           ",\"height\":" + std::to_string((*image)->height()) + "}");
      }
    }
    // True for every listed command, whether it resolved or rejected.
    return true;
  }

 private:
  // Makes an image from raw RGBA pixels sent by the page.
  void make_from_rgba(CommandCall& call, std::uint64_t owner) {
    auto width = decode_u32(call, call.command, "width");
    if (!width) return (void)reject(call, width.error());
    auto height = decode_u32(call, call.command, "height");
    if (!height) return (void)reject(call, height.error());
    // Before the pixels are read: a huge size must not cost their decoding.
    if (auto size = check_image_size(*width, *height); !size)
      return (void)reject(call, size.error());
    auto rgba = decode_bytes(call, call.command, "rgba");
    if (!rgba) return (void)reject(call, rgba.error());
    // Four bytes per pixel, in 64 bits: a 2 x 3 image needs exactly 24 bytes.
    const std::uint64_t expected = std::uint64_t{*width} * *height * 4;
    if (rgba->size() != expected) {
      return (void)reject(
          call, invalid_args("rgba", call.command,
                             "expected " + std::to_string(*width) + " x " +
                                 std::to_string(*height) + " x 4 = " + std::to_string(expected) +
                                 " bytes, got " + std::to_string(rgba->size())));
    }
    // The pixels are moved into the resource, never copied.
    keep(call, owner, DecodedImage{*width, *height, std::move(*rgba)});
  }

  // Makes an image from PNG, JPEG or ICO bytes through the backend's decoder.
  void make_from_encoded(CommandCall& call, std::uint64_t owner,
                         std::span<const std::uint8_t> encoded) {
    // Checked before sniffing, so in-memory input obeys the same cap as files.
    if (encoded.size() > max_encoded_image_bytes) {
      return (void)reject(call, base::Error{"the encoded image is larger than " +
                                            std::to_string(max_encoded_image_bytes) + " bytes"});
    }
    // Format detection, completeness and announced size are settled before any decoding.
    auto prepared = prepare_encoded_image(encoded);
    if (!prepared) return (void)reject(call, prepared.error());
    // `prepared->bytes` may view `prepared->owned`, which lives until this call returns.
    auto decoded = manager_.backend().decode_image(prepared->format, prepared->bytes);
    if (!decoded) return (void)reject(call, decoded.error());
    // Decoding failures reach the page as rejections.
    keep(call, owner, std::move(*decoded));
  }

  // Registers the image as a resource of the owning window and answers with its new id as a JSON
  // number.
  void keep(CommandCall& call, std::uint64_t owner, DecodedImage image) {
    const ResourceId id = manager_.resources().add(
        owner, std::make_shared<Image>(image.width, image.height, std::move(image.rgba)));
    call.reply.resolve(std::to_string(id));
  }
};

}  // namespace

// The image group's factory for the manager.
std::unique_ptr<Group> make_image_group(Manager& manager) {
  return std::make_unique<ImageGroup>(manager);
}

}  // namespace shell::detail
