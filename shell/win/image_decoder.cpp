// Images decoded with WIC. Each format gets its own decoder, so that no other format WIC knows
// is read; the size is checked before any pixels are copied out.

#include <wincodec.h>
#include <windows.h>

#include <utility>

#include "core/image.h"

namespace shell::detail {
namespace {

// Owns one COM interface pointer and calls Release on it once, when the holder is destroyed. out()
// hands the raw slot to a creating call, and each use here passes it a freshly made, empty holder,
// so nothing is overwritten.
template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// COM for the calling thread, unless it already has it (the event loop's thread does).
class ComScope {
 public:
  // CoInitializeEx returns S_FALSE when the thread already has a single-threaded apartment.
  // S_FALSE counts as success, so the destructor's CoUninitialize balances that call too. A thread
  // in another apartment mode gets a failure code, and then the destructor has nothing to undo.
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};

// Formats the code as eight upper-case hex digits. For example, 0x80004005 reads "the image could
// not be decoded (0x80004005)". The 16-byte buffer holds "0x", the eight digits and the
// terminating NUL.
base::Error undecodable(HRESULT hr) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  return base::Error{std::string("the image could not be decoded (") + code + ")"};
}

// Ties CreateDecoder to the one codec of the requested format. The return after the switch is
// reached only for a value outside the three listed enumerators.
const GUID& container(ImageFormat format) {
  switch (format) {
    case ImageFormat::png:
      return GUID_ContainerFormatPng;
    case ImageFormat::ico:
      return GUID_ContainerFormatIco;
    case ImageFormat::jpeg:
      return GUID_ContainerFormatJpeg;
  }
  return GUID_ContainerFormatPng;
}

}  // namespace

base::Result<DecodedImage> decode_platform_image(ImageFormat format,
                                                 std::span<const std::uint8_t> encoded) {
  // The size cap is checked before COM or WIC is touched at all.
  if (encoded.size() > max_encoded_image_bytes) {
    return base::Error{"the encoded image is larger than " +
                       std::to_string(max_encoded_image_bytes) + " bytes"};
  }
  ComScope com;
  Com<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
  if (FAILED(hr)) return undecodable(hr);
  Com<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(stream.out()))) return undecodable(hr);
  // WIC only reads the memory it is given.
  hr = stream->InitializeFromMemory(const_cast<BYTE*>(encoded.data()),
                                    static_cast<DWORD>(encoded.size()));
  if (FAILED(hr)) return undecodable(hr);
  Com<IWICBitmapDecoder> decoder;
  if (FAILED(hr = factory->CreateDecoder(container(format), nullptr, decoder.out())))
    return undecodable(hr);
  if (FAILED(hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)))
    return undecodable(hr);

  UINT frames = 0;
  if (FAILED(hr = decoder->GetFrameCount(&frames))) return undecodable(hr);
  if (frames == 0) return base::Error{"the image could not be decoded: it holds no image"};
  // Of an icon's images the largest.
  UINT best = 0;
  // Area products are taken in 64 bits, so two 32-bit sides cannot overflow; 65536×65536 gives
  // 2^32. The comparison is strict, so a tie keeps the earlier frame. Because best_area starts at
  // 0, if every frame reports 0×0 then frame 0 stays chosen.
  unsigned long long best_area = 0;
  for (UINT i = 0; i < frames; ++i) {
    Com<IWICBitmapFrameDecode> frame;
    UINT w = 0, h = 0;
    if (FAILED(hr = decoder->GetFrame(i, frame.out()))) return undecodable(hr);
    if (FAILED(hr = frame->GetSize(&w, &h))) return undecodable(hr);
    if (1ull * w * h > best_area) {
      best = i;
      best_area = 1ull * w * h;
    }
  }
  // The winning frame is fetched again because each frame opened in the loop was released at the
  // end of its iteration.
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = decoder->GetFrame(best, frame.out()))) return undecodable(hr);
  UINT width = 0, height = 0;
  if (FAILED(hr = frame->GetSize(&width, &height))) return undecodable(hr);
  // The dimensions are vetted before the pixel buffer is sized, so the width*height*4 below is
  // computed only for sizes check_image_size accepts.
  if (auto fits = check_image_size(width, height); !fits) return fits.error();

  // Straight BGRA is the one 32-bit layout every WIC converter offers; swapped to RGBA below.
  Com<IWICFormatConverter> converter;
  if (FAILED(hr = factory->CreateFormatConverter(converter.out()))) return undecodable(hr);
  hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                             nullptr, 0.0, WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return undecodable(hr);

  DecodedImage out;
  out.width = width;
  out.height = height;
  // Rows are packed with no padding, and width*4 is the stride given to CopyPixels. For example,
  // 16×16 needs 1024 bytes with a 64-byte stride.
  out.rgba.resize(std::size_t{width} * height * 4);
  hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(out.rgba.size()),
                             out.rgba.data());
  if (FAILED(hr)) return undecodable(hr);
  // Swaps bytes 0 and 2 of each pixel, turning B,G,R,A into R,G,B,A. Alpha is left straight, not
  // premultiplied.
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) std::swap(out.rgba[i], out.rgba[i + 2]);
  return out;
}

}  // namespace shell::detail
