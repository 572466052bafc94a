#include "platform/posix/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/image_tags.h"

namespace vimbo::posix {

namespace {

class FileSource final : public ByteSource {
 public:
  // size: the file's length when it was opened, 0 when unknown (as /proc
  // tells); a read that reaches it has met the end, without one more pread
  // to be told so.
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size != 0 ? size : UINT64_MAX) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t done = 0;
    while (done < into.size() && offset + done < size_) {
      const ssize_t n =
          ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

std::optional<PictureHeader> ReadPictureFile(const std::string& path, PictureFileFault* fault) {
  return ReadPictureFile(path, fault, [](ByteSource& source, HeaderFault* headerFault) {
    return ReadPictureHeader(source, headerFault);
  });
}

std::optional<PictureHeader> ReadPictureFile(const std::string& path, PictureFileFault* fault,
                                             HeaderReader reader) {
  if (path.empty()) return std::nullopt;
  // Only regular files: opening a pipe or a device could block or never
  // end, so the file is opened without waiting and looked at before any
  // read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (fault) fault->openError = errno;
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  FileSource source(fd, static_cast<std::uint64_t>(status.st_size));
  if (!S_ISREG(status.st_mode)) {
    if (fault) (S_ISDIR(status.st_mode) ? fault->folder : fault->notRegular) = true;
    return std::nullopt;
  }
  return reader(source, fault ? &fault->header : nullptr);
}

PictureSize UprightTwips(const PictureHeader& header) {
  const PixelSize size = header.Upright();
  return PictureSize{static_cast<float>(size.width) * kTwipsPerPixel,
                     static_cast<float>(size.height) * kTwipsPerPixel};
}

std::optional<PictureSize> LoadPicture(const Text& path) {
  if (path.empty()) return std::nullopt;
  // UTF-8 both ways, as QFile::encodeName on Linux: no QString per file.
  const std::optional<PictureHeader> header = ReadPictureFile(ToUtf8(path));
  if (!header) return std::nullopt;
  return UprightTwips(*header);
}

}  // namespace vimbo::posix
