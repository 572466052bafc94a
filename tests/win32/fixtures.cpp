/*
 * Makes throwaway folders and writes picture files into them for the tests. Bitmap and GIF bytes
 * come from picture_bytes and go to disk through WriteBytes. A JPEG is encoded by the Windows
 * Imaging Component straight into its file, then read back and rewritten if it needs an Exif
 * orientation. That path needs COM initialised on the calling thread.
 */
#include "fixtures.h"

#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdio>

#include "picture_bytes.h"

namespace vimbo::win32::test {
namespace {

// Reads until fread gives 0: a file of 10000 bytes comes as 4096, 4096 and 1808. A file that
// cannot be opened gives an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  if (FILE* in = _wfopen(path.c_str(), L"rb")) {
    std::uint8_t buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(in);
  }
  return bytes;
}

}  // namespace

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  // GetTempPathW ends its path with a backslash, so none is added here.
  path_ = std::wstring(base) + L"vimbo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(GetTickCount64());
  CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path_ + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // The search also yields "." and "..", on which DeleteFileW merely fails. Subfolders are not
      // removed either, so tests should put only files here.
      DeleteFileW(Path(entry.cFileName).c_str());
    } while (FindNextFileW(find, &entry));
    // Closed before the folder is removed, since an open search handle keeps it in use.
    FindClose(find);
  }
  RemoveDirectoryW(path_.c_str());
}

void WriteBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  if (FILE* out = _wfopen(path.c_str(), L"wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

void WriteBmp(const std::wstring& path, int width, int height, bool topDown, std::uint32_t rgb) {
  WriteBytes(path, picture_bytes::Bmp(width, height, topDown, 40, rgb));
}

void WriteBmpClaiming(const std::wstring& path, int width, int height, bool runLength) {
  WriteBytes(path, picture_bytes::BmpClaiming(width, height, runLength));
}

void WriteGif(const std::wstring& path, int width, int height) {
  WriteBytes(path, picture_bytes::Gif(width, height));
}

void WriteJpeg(const std::wstring& path, int width, int height, int orientation) {
  using Microsoft::WRL::ComPtr;
  ComPtr<IWICImagingFactory> factory;
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  // Each step uses what the one before it made, so the order is fixed and the first failure stops
  // the chain.
  if (!factory || FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(&frame, &options)) ||
      FAILED(frame->Initialize(options.Get()))) {
    return;
  }
  frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  frame->SetPixelFormat(&format);
  // Rows are packed without padding: a width of 30 gives 90 bytes a row.
  const UINT stride = static_cast<UINT>(width) * 3;
  std::vector<BYTE> pixels(stride * static_cast<UINT>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      BYTE* p = &pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3];
      // Halving rounds down, so at width 5 columns 0 and 1 are red and 2 to 4 blue.
      const bool left = x < width / 2;
      p[0] = left ? 0 : 255;  // blue
      p[1] = 0;
      p[2] = left ? 255 : 0;  // red
    }
  }
  frame->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(pixels.size()),
                     pixels.data());
  // The frame must be committed before the encoder that holds it.
  frame->Commit();
  encoder->Commit();
  // Frame, encoder and stream are let go so that the file is closed before it is opened again
  // below.
  frame.Reset();
  encoder.Reset();
  stream.Reset();
  if (orientation == 0) return;

  // ReadBytes has finished before WriteBytes opens, and so empties, the same file.
  WriteBytes(path, picture_bytes::WithExifOrientation(ReadBytes(path), orientation, true));
}

}  // namespace vimbo::win32::test
