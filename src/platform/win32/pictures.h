// Pictures: measuring a BMP, GIF or JPEG file from its header (the core
// reader), and decoding a preview at the size it is shown through the
// Windows Imaging Component.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/image_tags.h"
#include "core/picture_header.h"
#include "platform/win32/handles.h"
#include "platform/win32/windows_api.h"

namespace vimbo::win32 {

// The picture's size in twips (15 per pixel), upright: a JPEG whose EXIF
// orientation turns it by a quarter has its sides swapped. Nothing for a
// file that is not a readable BMP, GIF or JPEG, or has a zero side. Only
// file reads: safe on any thread.
std::optional<PictureSize> MeasurePicture(const std::wstring& path);

// The preview as PictureLoader::DecodePreview gives it, through a codec
// factory of the calling thread's own (which must have COM initialised).
HBITMAP DecodePreviewPicture(const std::wstring& path, int width, int height);

// What decodes a preview (the caller owns the bitmap), on a decoding thread.
using PreviewDecoder = std::function<HBITMAP(const std::wstring& path, int width, int height)>;

class PictureLoader {
 public:
  PictureLoader() = default;
  PictureLoader(const PictureLoader&) = delete;
  PictureLoader& operator=(const PictureLoader&) = delete;

  std::optional<PictureSize> Measure(const std::wstring& path) { return MeasurePicture(path); }

  // The picture upright, scaled to width by height pixels while decoding;
  // a top-down 32-bit bitmap, or nothing when the file cannot be decoded or
  // decoding it would take more than kPreviewAllocationLimitMb (refused
  // from the header's size, before anything is decoded).
  HBITMAP DecodePreview(const std::wstring& path, int width, int height);

 private:
  IWICImagingFactory* Factory();

  ComPtr<IWICImagingFactory> factory_;
};

}  // namespace vimbo::win32
