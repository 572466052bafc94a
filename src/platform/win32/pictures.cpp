/*
 * Measures picture files from their headers and decodes previews into 32-bit bitmaps. Measuring
 * only reads the header and needs no codec, while both preview entry points end in DecodeWith and
 * differ only in whose codec factory they pass. There the file becomes a frame, the frame is
 * shrunk by the codec where it can be, and a scaler and a converter then bring it to the exact
 * size and pixel format. All of that happens in the stored orientation; the pixels are turned
 * upright last, on their way into the bitmap. Sizes are checked against the memory limit before
 * the pixels they describe are asked for.
 */
#include "platform/win32/pictures.h"

#include <wrl/client.h>

#include <cstdint>
#include <vector>

#include "platform/win32/paths.h"
#include "platform/win32/picture_file.h"

namespace vimbo::win32 {
namespace {

using Microsoft::WRL::ComPtr;

// The codec's own scaling while decoding (JPEG: 1/2, 1/4, 1/8), which the
// system's SDK declares and MinGW's headers do not.
MIDL_INTERFACE("3B16811B-6A43-4ec9-B713-3D5A0C13B940")
IWICBitmapSourceTransformLocal : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(
      const WICRect* rect, UINT width, UINT height, WICPixelFormatGUID* format,
      WICBitmapTransformOptions options, UINT stride, UINT bufferSize, BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT * width, UINT * height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID * format) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions options,
                                                         BOOL * supported) = 0;
};
// The same identifier as in the declaration above, spelled out as a value for QueryInterface; the
// two must stay equal.
constexpr GUID kIidSourceTransform = {
    0x3B16811B, 0x6A43, 0x4ec9, {0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40}};

// Whether a 32-bit picture of that size fits the preview's memory limit.
bool FitsPreviewLimit(UINT width, UINT height) {
  constexpr std::uint64_t kLimitBytes = std::uint64_t{kPreviewAllocationLimitMb} * 1024 * 1024;
  // Widened before multiplying: 65536 by 65536 pixels count as 17179869184 bytes, where a 32-bit
  // product would wrap to 0 and pass.
  return std::uint64_t{width} * height * 4 <= kLimitBytes;
}

// The references keep decoder and frame alive while the preview is made; container later decides
// whether an EXIF orientation applies.
struct Frame {
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  GUID container{};
};

// The first frame of a BMP, GIF or JPEG file; other kinds are not pictures
// here, whatever their names say.
std::optional<Frame> OpenFrame(IWICImagingFactory* factory, const std::wstring& path) {
  // Factory() does not report a failed creation, so it arrives here as null and ends as "no
  // picture".
  if (factory == nullptr) return std::nullopt;
  Frame f;
  if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, &f.decoder)) ||
      FAILED(f.decoder->GetContainerFormat(&f.container))) {
    return std::nullopt;
  }
  if (f.container != GUID_ContainerFormatBmp && f.container != GUID_ContainerFormatGif &&
      f.container != GUID_ContainerFormatJpeg) {
    return std::nullopt;
  }
  if (FAILED(f.decoder->GetFrame(0, &f.frame))) return std::nullopt;
  return f;
}

// The stored pixel that shows at (x, y) of the upright picture, for the
// EXIF orientation; width and height are the stored picture's.
POINT StoredPixel(int orientation, int x, int y, int width, int height) {
  // In cases 5 to 8 the sides are swapped, so x runs over the stored height and y over the stored
  // width. Example: orientation 6, stored 4 by 3, shown 3 by 4: upright (0, 0) comes from stored
  // (0, 2) and upright (2, 3) from stored (3, 0). Values outside 2 to 8 leave the picture as
  // stored.
  switch (orientation) {
    case 2:
      return {width - 1 - x, y};
    case 3:
      return {width - 1 - x, height - 1 - y};
    case 4:
      return {x, height - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {y, height - 1 - x};
    case 7:
      return {width - 1 - y, height - 1 - x};
    case 8:
      return {width - 1 - y, x};
    default:
      return {x, y};
  }
}

// The frame decoded at the smallest scale of the codec that still holds at
// least width by height pixels (in the frame's own orientation); the frame
// itself when the codec cannot scale or no smaller scale is big enough.
ComPtr<IWICBitmapSource> ReducedAtDecode(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                                         UINT width, UINT height) {
  ComPtr<IWICBitmapSourceTransformLocal> transform;
  UINT fullWidth = 0, fullHeight = 0;
  if (FAILED(frame->QueryInterface(kIidSourceTransform, &transform)) ||
      FAILED(frame->GetSize(&fullWidth, &fullHeight))) {
    return frame;
  }
  // GetClosestSize overwrites w and h with a size the codec offers, which may be too small, so the
  // request doubles until the answer is big enough. Example: 600 by 450 wanted from 4000 by 3000;
  // if the codec answers 500 by 375, the next request is 1200 by 900, and an answer of 1000 by 750
  // is taken.
  for (UINT request = 1; request <= 8; request *= 2) {
    UINT w = width * request, h = height * request;
    if (w >= fullWidth || h >= fullHeight) break;
    if (FAILED(transform->GetClosestSize(&w, &h))) break;
    if (w < width || h < height || w >= fullWidth) continue;
    // Larger requests would not help, so the frame itself is returned, and DecodeWith checks its
    // size again.
    if (!FitsPreviewLimit(w, h)) break;
    // Goes in as the wish and comes back as what the codec can deliver; the bitmap must be created
    // in that format because CopyPixels writes straight into it.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (FAILED(transform->GetClosestPixelFormat(&format))) break;
    ComPtr<IWICBitmap> bitmap;
    if (FAILED(factory->CreateBitmap(w, h, format, WICBitmapCacheOnLoad, &bitmap))) break;
    // Destroyed on leaving this pass, which unlocks the bitmap before the scaler reads from it.
    ComPtr<IWICBitmapLock> lock;
    WICRect all{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
    if (FAILED(bitmap->Lock(&all, WICBitmapLockWrite, &lock))) break;
    UINT stride = 0, size = 0;
    BYTE* pixels = nullptr;
    if (FAILED(lock->GetStride(&stride)) || FAILED(lock->GetDataPointer(&size, &pixels)) ||
        FAILED(transform->CopyPixels(nullptr, w, h, &format, WICBitmapTransformRotate0, stride,
                                     size, pixels))) {
      break;
    }
    return bitmap;
  }
  return frame;
}

HBITMAP DecodeWith(IWICImagingFactory* factory, const std::wstring& path, int width, int height);

}  // namespace

IWICImagingFactory* PictureLoader::Factory() {
  // Created on first use and kept; after a failure it stays null, so the next call tries again.
  if (factory_ == nullptr) {
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                     IID_PPV_ARGS(factory_.GetAddressOf()));
  }
  return factory_.Get();
}

std::optional<PictureSize> MeasurePicture(const std::wstring& path) {
  if (path.empty()) return std::nullopt;
  const std::optional<PictureHeader> header = ReadPictureFile(ExtendedLengthPath(path));
  if (!header) return std::nullopt;
  const PixelSize size = header->Upright();
  // Example: 640 by 480 upright pixels give 9600 by 7200 twips.
  return PictureSize{static_cast<float>(size.width) * kTwipsPerPixel,
                     static_cast<float>(size.height) * kTwipsPerPixel};
}

HBITMAP PictureLoader::DecodePreview(const std::wstring& path, int width, int height) {
  return DecodeWith(Factory(), path, width, height);
}

HBITMAP DecodePreviewPicture(const std::wstring& path, int width, int height) {
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(factory.GetAddressOf())))) {
    return nullptr;
  }
  return DecodeWith(factory.Get(), path, width, height);
}

namespace {

HBITMAP DecodeWith(IWICImagingFactory* factory, const std::wstring& path, int width, int height) {
  if (path.empty() || width <= 0 || height <= 0) return nullptr;
  // The result's own size is checked before the file is opened; the casts rely on the test for
  // positive sides above.
  if (!FitsPreviewLimit(static_cast<UINT>(width), static_cast<UINT>(height))) return nullptr;
  const std::wstring file = ExtendedLengthPath(path);
  std::optional<Frame> f = OpenFrame(factory, file);
  if (!f) return nullptr;

  // Read separately from the codec, for the orientation alone; without a readable header the
  // picture is taken as stored upright.
  const std::optional<PictureHeader> header = ReadPictureFile(file);
  const int orientation =
      f->container == GUID_ContainerFormatJpeg && header ? header->orientation : 1;
  // Scaled in the stored orientation, then turned upright pixel by pixel.
  const bool swapped = SwapsSides(orientation);
  // Example: a 300 by 400 preview of a picture turned by a quarter is scaled to 400 by 300 first.
  const UINT storedWidth = static_cast<UINT>(swapped ? height : width);
  const UINT storedHeight = static_cast<UINT>(swapped ? width : height);
  ComPtr<IWICBitmapSource> source =
      ReducedAtDecode(factory, f->frame.Get(), storedWidth, storedHeight);
  // What the scaler pulls from is decoded whole: the full frame unless the
  // codec could scale it down already. A header may claim any size.
  UINT sourceWidth = 0, sourceHeight = 0;
  if (FAILED(source->GetSize(&sourceWidth, &sourceHeight)) ||
      !FitsPreviewLimit(sourceWidth, sourceHeight)) {
    return nullptr;
  }
  ComPtr<IWICBitmapScaler> scaler;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateBitmapScaler(&scaler)) ||
      FAILED(scaler->Initialize(source.Get(), storedWidth, storedHeight,
                                WICBitmapInterpolationModeFant)) ||
      FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(scaler.Get(), GUID_WICPixelFormat32bppPBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return nullptr;
  }
  // Holds as many pixels as the preview, since swapping sides keeps the product; rows are
  // storedWidth * 4 bytes, without padding.
  std::vector<std::uint32_t> stored(static_cast<std::size_t>(storedWidth) * storedHeight);
  if (FAILED(converter->CopyPixels(nullptr, storedWidth * 4, static_cast<UINT>(stored.size() * 4),
                                   reinterpret_cast<BYTE*>(stored.data())))) {
    return nullptr;
  }

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as WIC delivers the rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The system allocates the pixels and they belong to the bitmap, so bits is valid only as long
  // as the handle is.
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  auto* upright = static_cast<std::uint32_t*>(bits);
  // Walks the upright picture and looks up each source pixel, so every target pixel is written
  // exactly once. Example: orientation 8, stored 4 by 3: upright (0, 0) comes from stored (3, 0),
  // index 3.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const POINT from = StoredPixel(orientation, x, y, static_cast<int>(storedWidth),
                                     static_cast<int>(storedHeight));
      upright[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
              static_cast<std::size_t>(x)] =
          stored[static_cast<std::size_t>(from.y) * storedWidth + static_cast<std::size_t>(from.x)];
    }
  }
  // No step after the bitmap's creation can return early, so the handle always reaches the caller,
  // who must delete it.
  return bitmap;
}

}  // namespace

}  // namespace vimbo::win32
