// Prints what ReadAnyPictureHeader gives for each file named, one line
// each: "FORMAT WIDTH HEIGHT" (the displayed size) or "refused KIND: REASON".
// The differential test compares these lines with independent readers.
#include <cstdio>
#include <fstream>
#include <string>

#include "core/web_picture_header.h"

namespace {

// Wraps each path on the command line in a ByteSource over a binary file stream and passes it to
// ReadAnyPictureHeader. The header or fault that comes back is put into words by FormatName and
// KindName and printed after the path and a tab. Source and fault are new for each file, so only
// the exit status carries over.
class FileSource final : public vimbo::ByteSource {
 public:
  explicit FileSource(const char* path) : file_(path, std::ios::binary) {}
  bool open() const { return file_.is_open(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // A read that hits the end sets the fail bit, and seekg does nothing while it is set; without
    // clearing it, every read after a short one would return 0 bytes.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
    return static_cast<std::size_t>(file_.gcount());
  }

 private:
  std::ifstream file_;
};

const char* FormatName(vimbo::PictureFormat format) {
  switch (format) {
    case vimbo::PictureFormat::kJpeg:
      return "jpeg";
    case vimbo::PictureFormat::kGif:
      return "gif";
    case vimbo::PictureFormat::kBmp:
      return "bmp";
    case vimbo::PictureFormat::kAvif:
      return "avif";
    case vimbo::PictureFormat::kHeif:
      return "heif";
    case vimbo::PictureFormat::kSvg:
      return "svg";
    default:
      return "other";
  }
}

const char* KindName(vimbo::HeaderFault::Kind kind) {
  using Kind = vimbo::HeaderFault::Kind;
  return kind == Kind::kNotAPicture ? "not-a-picture"
         : kind == Kind::kDamaged   ? "damaged"
         : kind == Kind::kCutShort  ? "cut-short"
                                    : "none";
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    FileSource source(argv[i]);
    if (!source.open()) {
      std::printf("%s\tunreadable\n", argv[i]);
      // Only a file that cannot be opened makes the exit status 1; a refused picture is a normal
      // result and leaves it alone.
      status = 1;
      continue;
    }
    vimbo::HeaderFault fault;
    const std::optional<vimbo::PictureHeader> header = vimbo::ReadAnyPictureHeader(source, &fault);
    if (header) {
      const vimbo::PixelSize upright = header->Upright();
      std::printf("%s\t%s %d %d\n", argv[i], FormatName(header->format), upright.width,
                  upright.height);
    } else {
      // The reason becomes a std::string because %s needs a terminated string; the temporary lives
      // until printf returns.
      std::printf("%s\trefused %s %s: %s\n", argv[i], KindName(fault.kind),
                  FormatName(fault.format), std::string(fault.reason).c_str());
    }
  }
  return status;
}
