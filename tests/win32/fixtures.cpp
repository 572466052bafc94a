#include "fixtures.h"

#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdio>

namespace vimbo::win32::test {
namespace {

void Le16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Le32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}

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
  path_ = std::wstring(base) + L"vimbo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(GetTickCount64());
  CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path_ + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      DeleteFileW(Path(entry.cFileName).c_str());
    } while (FindNextFileW(find, &entry));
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
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t pixels = stride * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> b{'B', 'M'};
  Le32(b, 54 + pixels);
  Le32(b, 0);
  Le32(b, 54);
  Le32(b, 40);
  Le32(b, static_cast<std::uint32_t>(width));
  Le32(b, static_cast<std::uint32_t>(topDown ? -height : height));
  Le16(b, 1);
  Le16(b, 24);
  for (int i = 0; i < 6; ++i) Le32(b, 0);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = b.size();
    for (int x = 0; x < width; ++x) {
      b.push_back(static_cast<std::uint8_t>(rgb));
      b.push_back(static_cast<std::uint8_t>(rgb >> 8));
      b.push_back(static_cast<std::uint8_t>(rgb >> 16));
    }
    b.resize(row + stride, 0);
  }
  WriteBytes(path, b);
}

void WriteBmpClaiming(const std::wstring& path, int width, int height, bool runLength) {
  // The 8-bit form has a two-colour table.
  const std::uint32_t dataAt = runLength ? 54 + 8 : 54;
  const std::vector<std::uint8_t> data =
      runLength ? std::vector<std::uint8_t>{0x00, 0x01} : std::vector<std::uint8_t>(100, 0x80);
  std::vector<std::uint8_t> b{'B', 'M'};
  Le32(b, dataAt + static_cast<std::uint32_t>(data.size()));
  Le32(b, 0);
  Le32(b, dataAt);
  Le32(b, 40);
  Le32(b, static_cast<std::uint32_t>(width));
  Le32(b, static_cast<std::uint32_t>(height));
  Le16(b, 1);
  Le16(b, runLength ? 8 : 24);
  Le32(b, runLength ? 1 : 0);  // BI_RLE8 or BI_RGB
  Le32(b, static_cast<std::uint32_t>(data.size()));
  Le32(b, 0);
  Le32(b, 0);
  Le32(b, runLength ? 2 : 0);  // colours used
  Le32(b, 0);
  if (runLength) {
    Le32(b, 0x000000);
    Le32(b, 0xFFFFFF);
  }
  b.insert(b.end(), data.begin(), data.end());
  WriteBytes(path, b);
}

void WriteGif(const std::wstring& path, int width, int height) {
  std::vector<std::uint8_t> b{'G', 'I', 'F', '8', '9', 'a'};
  Le16(b, static_cast<std::uint32_t>(width));
  Le16(b, static_cast<std::uint32_t>(height));
  // A two-colour table, then one 1x1 image at the top left.
  for (std::uint8_t v :
       {0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B}) {
    b.push_back(v);
  }
  WriteBytes(path, b);
}

void WriteJpeg(const std::wstring& path, int width, int height, int orientation) {
  using Microsoft::WRL::ComPtr;
  ComPtr<IWICImagingFactory> factory;
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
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
  const UINT stride = static_cast<UINT>(width) * 3;
  std::vector<BYTE> pixels(stride * static_cast<UINT>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      BYTE* p = &pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3];
      const bool left = x < width / 2;
      p[0] = left ? 0 : 255;  // blue
      p[1] = 0;
      p[2] = left ? 255 : 0;  // red
    }
  }
  frame->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(pixels.size()),
                     pixels.data());
  frame->Commit();
  encoder->Commit();
  frame.Reset();
  encoder.Reset();
  stream.Reset();
  if (orientation == 0) return;

  // An Exif segment (big-endian TIFF, one entry: the orientation) right
  // after the start marker.
  std::vector<std::uint8_t> tiff{
      'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
      0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation),
      0,    0,    0, 0,  0, 0};
  std::vector<std::uint8_t> segment{0xFF, 0xE1};
  const std::size_t length = 2 + 6 + tiff.size();
  segment.push_back(static_cast<std::uint8_t>(length >> 8));
  segment.push_back(static_cast<std::uint8_t>(length));
  for (char c : {'E', 'x', 'i', 'f', '\0', '\0'}) segment.push_back(static_cast<std::uint8_t>(c));
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  std::vector<std::uint8_t> jpeg = ReadBytes(path);
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  WriteBytes(path, jpeg);
}

}  // namespace vimbo::win32::test
