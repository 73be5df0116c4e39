// The window icon's pixels compiled into the program against the executable's 32 x 32 icon image,
// decoded here by the platform's own image library (gdk-pixbuf, WIC), not by icon_pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <wincodec.h>
#include <windows.h>
#else
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif

// Linked in from the program's build. The array's 4096 bytes are 32 × 32 pixels × 4 channels, the
// same as kBytes.
extern const std::uint32_t zentrova_window_icon_width;
extern const std::uint32_t zentrova_window_icon_height;
extern const std::uint8_t zentrova_window_icon[4096];

namespace {

constexpr unsigned kSide = 32;
// 32 × 32 × 4 = 4096 bytes of RGBA.
constexpr std::size_t kBytes = kSide * kSide * 4;

std::string read_file(const std::string& path) {
  // An unreadable file yields an empty string, which each test rejects before comparing anything.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string& icon_png() {
  // A function-local static, so the file is read once on first use and shared by both tests.
  static const std::string png = read_file(ZENTROVA_SOURCE_DIR "/icons/32x32.png");
  return png;
}

#ifdef _WIN32

std::wstring windows_path(const char* unix_path) {
  // Maps a Unix path onto Z:, the drive under which Wine shows the Unix root; "/src/a.exe" becomes
  // L"Z:\src\a.exe". Each char is widened as it stands, so only ASCII paths come out right.
  std::wstring path = L"Z:";
  for (const char* p = unix_path; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return path;
}

// Icon resource 1 of the built program, English (United States).
std::string exe_icon_1() {
  // Loaded as data and image resource only, so none of the program's code runs. On failure the
  // result is empty and cannot equal the PNG.
  HMODULE module = LoadLibraryExW(windows_path(ZENTROVA_EXE).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return {};
  std::string bytes;
  // Type 3 is RT_ICON, identifier 1, language 1033. The raw resource bytes are compared with the
  // PNG file, so icon 1 must be stored as that file byte for byte.
  if (HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(1), 1033)) {
    if (HGLOBAL loaded = LoadResource(module, found))
      if (const void* data = LockResource(loaded))
        bytes.assign(static_cast<const char*>(data), SizeofResource(module, found));
  }
  // The locked resource pointer is valid only while the module is loaded, which is why the bytes
  // are copied first.
  FreeLibrary(module);
  return bytes;
}

template <class T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// Straight (not premultiplied) RGBA, rows top to bottom; empty when WIC cannot decode.
std::vector<std::uint8_t> decode_rgba(const std::string& png, unsigned& width, unsigned& height) {
  std::vector<std::uint8_t> pixels;
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICFormatConverter> converter;
  UINT w = 0, h = 0;
  // The first failing step returns empty pixels and leaves width and height untouched. The
  // converter turns whatever format the frame has into 32-bit straight RGBA.
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(png.data())),
                                          static_cast<DWORD>(png.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                              &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&w, &h)) ||
      FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom)))
    return pixels;
  pixels.resize(std::size_t{w} * h * 4);
  // A stride of w × 4 packs the rows with no padding. If the copy fails the vector is cleared, so
  // the caller's size check fails.
  if (FAILED(
          converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data())))
    pixels.clear();
  width = w;
  height = h;
  return pixels;
}

class WindowIcon : public ::testing::Test {
 protected:
  // WIC is created through COM, which must be initialised on the thread; this is done once for the
  // whole suite.
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  static void TearDownTestSuite() { CoUninitialize(); }
};

TEST_F(WindowIcon, ExecutablesIcon1IsThe32PixelImage) {
  ASSERT_FALSE(icon_png().empty());
  EXPECT_EQ(exe_icon_1(), icon_png());
}

#else

// Straight RGBA as gdk-pixbuf gives it, rows packed without the stride's padding.
std::vector<std::uint8_t> decode_rgba(const std::string& png, unsigned& width, unsigned& height) {
  std::vector<std::uint8_t> pixels;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return pixels;
  // The image is decoded only once the loader is closed, so a truncated PNG is caught at close.
  const bool fed = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                           png.size(), nullptr) &&
                   gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* image = fed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // Only an 8-bit RGB image with 4 channels including alpha is accepted, so its bytes map directly
  // onto RGBA. Anything else leaves the vector empty.
  if (image && gdk_pixbuf_get_colorspace(image) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(image) == 8 && gdk_pixbuf_get_has_alpha(image) &&
      gdk_pixbuf_get_n_channels(image) == 4) {
    width = static_cast<unsigned>(gdk_pixbuf_get_width(image));
    height = static_cast<unsigned>(gdk_pixbuf_get_height(image));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(image));
    const guchar* data = gdk_pixbuf_read_pixels(image);
    // Each row copies width × 4 bytes starting at y × stride, which drops any padding gdk-pixbuf
    // adds at the end of a row.
    for (unsigned y = 0; y < height; ++y)
      pixels.insert(pixels.end(), data + y * stride, data + y * stride + std::size_t{width} * 4);
  }
  // The pixbuf belongs to the loader, so releasing the loader frees it. The pixels have already
  // been copied out.
  g_object_unref(loader);
  return pixels;
}

class WindowIcon : public ::testing::Test {};

#endif

TEST_F(WindowIcon, CompiledPixelsEqualTheDecoded32PixelImage) {
  ASSERT_FALSE(icon_png().empty()) << "cannot read icons/32x32.png";
  unsigned width = 0, height = 0;
  const std::vector<std::uint8_t> decoded = decode_rgba(icon_png(), width, height);
  // Checked first so that a failed decode or an unaccepted format stops the test before any pixel
  // is compared.
  ASSERT_EQ(decoded.size(), kBytes) << "decoder failed or wrong format";
  EXPECT_EQ(width, kSide);
  EXPECT_EQ(height, kSide);
  EXPECT_EQ(zentrova_window_icon_width, kSide);
  EXPECT_EQ(zentrova_window_icon_height, kSide);

  // Report the first differing pixel rather than 4,096 bytes.
  for (std::size_t i = 0; i < kBytes; i += 4) {
    // i / 4 is the pixel index, giving x = index % 32 and y = index / 32. For example i = 132 is
    // pixel 33, which is (1, 1).
    ASSERT_EQ(0, std::memcmp(&decoded[i], &zentrova_window_icon[i], 4))
        << "pixel (" << i / 4 % kSide << ", " << i / 4 / kSide << ")";
  }

  // The artwork leaves its corners fully transparent: all four bytes 0, colour included.
  for (const std::size_t pixel :
       {std::size_t{0}, std::size_t{kSide - 1}, std::size_t{kSide * (kSide - 1)},
        std::size_t{kSide * kSide - 1}}) {
    // The corner pixel indices are 0, 31, 992 and 1023.
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(zentrova_window_icon[pixel * 4 + k], 0) << "corner pixel " << pixel;
    }
  }
}

}  // namespace
