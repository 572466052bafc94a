// Picture files and folders made by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vimbo::win32::test {

// A fresh folder under the system's temporary folder, removed with its
// files when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::wstring Path(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

void WriteBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes);

// A 24-bit bitmap of one colour (0xRRGGBB); a top-down one has a negative
// height in its header.
void WriteBmp(const std::wstring& path, int width, int height, bool topDown = false,
              std::uint32_t rgb = 0x808080);

// A bitmap whose header claims width by height pixels in a file of a few
// bytes: an 8-bit run-length one whose data is only the end mark (a whole,
// readable picture), or a 24-bit one cut off after 100 bytes of pixels.
void WriteBmpClaiming(const std::wstring& path, int width, int height, bool runLength);

// A GIF whose logical screen is width by height and whose only frame is a
// single pixel.
void WriteGif(const std::wstring& path, int width, int height);

// A JPEG whose left half is red and right half blue, with an Exif segment
// holding the orientation when it is not 0.
void WriteJpeg(const std::wstring& path, int width, int height, int orientation = 0);

}  // namespace vimbo::win32::test
