/*
 * Opens a picture file and lets the core header reader pull bytes from it by offset, through a
 * source that owns the handle.
 */
#include "platform/win32/picture_file.h"

#include "platform/win32/windows_api.h"

namespace vimbo::win32 {
namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(HANDLE file) : file_(file) {}
  ~FileSource() override { CloseHandle(file_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t done = 0;
    while (done < into.size()) {
      // Continues where the last read stopped: offset 100 with 30 bytes done reads next at 130.
      const std::uint64_t at = offset + done;
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD read = 0;
      if (!ReadFile(file_, into.data() + done, static_cast<DWORD>(into.size() - done), &read,
                    &where) ||
          read == 0) {
        // End of file and a read error both end here; the caller sees only a short count.
        break;
      }
      done += read;
    }
    return done;
  }

 private:
  HANDLE file_;
};

}  // namespace

std::optional<PictureHeader> ReadPictureFile(const std::wstring& path) {
  if (path.empty()) return std::nullopt;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // Takes the handle before the type check, so that the early return below closes it too.
  FileSource source(file);
  // Only disk files: a pipe or a device could block or never end.
  if (GetFileType(file) != FILE_TYPE_DISK) return std::nullopt;
  return ReadPictureHeader(source);
}

}  // namespace vimbo::win32
