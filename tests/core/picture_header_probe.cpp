// Prints what ReadAnyPictureHeader makes of each file given, one line each:
//   PATH<TAB>FORMAT<TAB>WIDTH<TAB>HEIGHT<TAB>ORIENTATION   (the upright size)
//   PATH<TAB>refused<TAB>KIND: REASON   (the reason may be empty)
// for the comparisons with other programs' readers
// (web_header_differential.py, web_picture_differential.py). The file is read through a source of
// its own, in the blocks the reader asks for.
#include <cstdio>
#include <memory>

#include "core/web_picture_header.h"

namespace {

// Lends an open file to the header reader. It does not own the file, which must stay open as long
// as the source is used.
class FileSource final : public vimbo::ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Seeking past the end succeeds, and the read then returns 0, so a short count tells the
    // reader where the file ends. A failed seek is reported the same way.
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return std::fread(into.data(), 1, into.size(), file_);
  }

 private:
  std::FILE* file_;
};

// The switch has no default, so a compiler can warn when a new format lacks a name here; "?" is
// left for values outside the enum.
const char* FormatName(vimbo::PictureFormat format) {
  switch (format) {
    case vimbo::PictureFormat::kJpeg:
      return "jpeg";
    case vimbo::PictureFormat::kGif:
      return "gif";
    case vimbo::PictureFormat::kBmp:
      return "bmp";
    case vimbo::PictureFormat::kPng:
      return "png";
    case vimbo::PictureFormat::kWebp:
      return "webp";
    case vimbo::PictureFormat::kJxl:
      return "jxl";
    case vimbo::PictureFormat::kAvif:
      return "avif";
    case vimbo::PictureFormat::kHeif:
      return "heif";
    case vimbo::PictureFormat::kSvg:
      return "svg";
  }
  return "?";
}

const char* KindName(vimbo::HeaderFault::Kind kind) {
  switch (kind) {
    case vimbo::HeaderFault::Kind::kNone:
      return "none";
    case vimbo::HeaderFault::Kind::kNotAPicture:
      return "not-a-picture";
    case vimbo::HeaderFault::Kind::kDamaged:
      return "damaged";
    case vimbo::HeaderFault::Kind::kCutShort:
      return "cut-short";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // The deleter is not called for a null pointer, so a failed open needs no cleanup. Binary mode
    // keeps Windows from translating line ends, which would shift the offsets.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(argv[i], "rb"),
                                                               &std::fclose);
    // The loop goes on after a file that cannot be opened, so there is still one line for each
    // argument.
    if (!file) {
      std::printf("%s\trefused\tunreadable\n", argv[i]);
      continue;
    }
    FileSource source(file.get());
    vimbo::HeaderFault fault;
    const std::optional<vimbo::PictureHeader> header = vimbo::ReadAnyPictureHeader(source, &fault);
    if (header) {
      const vimbo::PixelSize upright = header->Upright();
      std::printf("%s\t%s\t%d\t%d\t%d\n", argv[i], FormatName(header->format), upright.width,
                  upright.height, header->orientation);
    } else {
      // The reason is printed by its length, which printf wants as an int, so it needs no
      // terminating NUL.
      std::printf("%s\trefused\t%s: %.*s\n", argv[i], KindName(fault.kind),
                  static_cast<int>(fault.reason.size()), fault.reason.data());
    }
  }
  // Refused files do not change the exit status; only the printed lines tell of them.
  return 0;
}
