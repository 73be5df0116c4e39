// Images decoded with gdk-pixbuf, fed in pieces so that an image announcing a size beyond the
// shell's limit is refused before its pixels are made.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>

#include "core/image.h"

namespace shell::detail {
namespace {

// Closes the loader, ignoring any error, before dropping the reference, so every return path of
// decode_platform_image ends the loader's work whether or not it was already closed.
struct LoaderDeleter {
  void operator()(GdkPixbufLoader* loader) const {
    gdk_pixbuf_loader_close(loader, nullptr);  // harmless when already closed
    g_object_unref(loader);
  }
};

// Shared between the write loop and on_size_prepared through the signal's data pointer; it holds
// the error once the announced size is refused and stays empty otherwise.
struct SizeCheck {
  std::optional<base::Error> refused;
};

// Negative sizes are clamped to zero before the check, so the casts to unsigned cannot turn them
// into huge values.
void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  if (auto fits = check_image_size(static_cast<std::uint64_t>(std::max(width, 0)),
                                   static_cast<std::uint64_t>(std::max(height, 0)));
      !fits) {
    check->refused = fits.error();
    // The loader must not make the announced pixels; one pixel is all it may allocate.
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

const char* loader_type(ImageFormat format) {
  switch (format) {
    case ImageFormat::png:
      return "png";
    case ImageFormat::ico:
      return "ico";
    case ImageFormat::jpeg:
      return "jpeg";
  }
  // Reached only for a value outside the three listed formats, which is then tried as PNG.
  return "png";
}

// Takes ownership of the GError, appending its message and freeing it; with null, only the generic
// text is returned.
base::Error undecodable(GError* error) {
  std::string text = "the image could not be decoded";
  if (error != nullptr) {
    text += ": ";
    text += error->message;
    g_error_free(error);
  }
  return base::Error{std::move(text)};
}

}  // namespace

base::Result<DecodedImage> decode_platform_image(ImageFormat format,
                                                 std::span<const std::uint8_t> encoded) {
  GError* error = nullptr;
  std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(
      gdk_pixbuf_loader_new_with_type(loader_type(format), &error));
  if (!loader) return undecodable(error);
  SizeCheck check;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &check);

  // With 64 KiB pieces, a 150000-byte image is written as 65536, 65536 and 18928 bytes, and the
  // loop stops before the next piece once the size is refused.
  constexpr std::size_t piece = 64 * 1024;
  for (std::size_t at = 0; at < encoded.size() && !check.refused; at += piece) {
    const std::size_t n = std::min(piece, encoded.size() - at);
    if (!gdk_pixbuf_loader_write(loader.get(), encoded.data() + at, n, &error)) {
      // A write that fails after the refusal reports the size limit rather than a decode error.
      if (check.refused) break;
      return undecodable(error);
    }
  }
  if (check.refused) {
    // check is declared after the loader, so it is destroyed before the deleter closes the loader;
    // detaching the handler keeps a late size-prepared from reaching it.
    g_signal_handlers_disconnect_by_data(loader.get(), &check);
    return *check.refused;
  }
  if (!gdk_pixbuf_loader_close(loader.get(), &error)) return undecodable(error);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (pixbuf == nullptr) return undecodable(nullptr);

  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  // Checked again on the pixbuf actually made, because its dimensions are what the copy below
  // allocates for.
  if (auto fits = check_image_size(static_cast<std::uint64_t>(std::max(width, 0)),
                                   static_cast<std::uint64_t>(std::max(height, 0)));
      !fits) {
    return fits.error();
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // The copy reads 3 or 4 bytes per pixel as R, G, B and an optional A, so anything but 8-bit RGB
  // with that channel count is refused.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || channels != (alpha ? 4 : 3)) {
    return base::Error{"the image could not be decoded: unexpected pixel layout"};
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);

  DecodedImage out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  // Always four bytes per pixel: a 3x2 image takes 24 bytes whether or not it had alpha.
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  std::uint8_t* to = out.rgba.data();
  for (int y = 0; y < height; ++y) {
    // Rows are found by the rowstride, which may exceed width times channels; only the first width
    // pixels of each row are read, and images without alpha come out opaque.
    const guint8* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    for (int x = 0; x < width; ++x, row += channels, to += 4) {
      to[0] = row[0];
      to[1] = row[1];
      to[2] = row[2];
      to[3] = alpha ? row[3] : 0xFF;
    }
  }
  return out;
}

}  // namespace shell::detail
