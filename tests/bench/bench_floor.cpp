// The floor for the measuring figures: the least a header reader must do.
// For each file: open, read the first 4 KiB, walk the headers (a JPEG's
// segments up to the frame header, read further by offset only when a
// segment lies beyond what was read, with the EXIF orientation when the
// first read holds it; a GIF's logical screen; a BMP's header), close.
// Prints "NAME WIDTH HEIGHT" per file, upright, in one write at the end.
//
//   vimbo-bench-floor FILE...     or     vimbo-bench-floor @LISTFILE
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 4096;

unsigned Be16(const unsigned char* p) { return unsigned(p[0]) << 8 | p[1]; }
unsigned Le16(const unsigned char* p) { return unsigned(p[1]) << 8 | p[0]; }
std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// The orientation tag of an APP1 Exif block, from the n bytes of it at hand.
int ExifOrientation(const unsigned char* p, std::size_t n) {
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
  const unsigned char* t = p + 6;
  n -= 6;
  const bool le = t[0] == 'I';
  auto u16 = [&](std::size_t at) { return le ? Le16(t + at) : Be16(t + at); };
  auto u32 = [&](std::size_t at) {
    return le ? Le32(t + at) : (std::uint32_t(Be16(t + at)) << 16 | Be16(t + at + 2));
  };
  const std::uint32_t ifd = u32(4);
  if (ifd + 2 > n) return 1;
  const unsigned count = u16(ifd);
  for (unsigned i = 0; i < count && ifd + 2 + 12 * (i + 1) <= n; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    if (u16(e) == 0x0112) return int(u16(e + 8));
  }
  return 1;
}

bool Jpeg(int fd, unsigned char* buf, std::size_t got, unsigned& w, unsigned& h) {
  std::size_t base = 0;  // file offset of buf[0]
  std::size_t pos = 2;
  int orientation = 1;
  for (;;) {
    if (pos + 9 > base + got) {  // the next header lies beyond what was read
      const ssize_t r = pread(fd, buf, kBlock, off_t(pos));
      if (r < 9) return false;
      base = pos;
      got = std::size_t(r);
    }
    const unsigned char* m = buf + (pos - base);
    if (m[0] != 0xFF) return false;
    const unsigned marker = m[1];
    const unsigned length = Be16(m + 2);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      h = Be16(m + 5);
      w = Be16(m + 7);
      if (orientation >= 5 && orientation <= 8) std::swap(w, h);
      return true;
    }
    if (marker == 0xE1 && orientation == 1 && length > 2) {
      // The orientation stands near the block's start: what was read of it.
      const std::size_t held = std::min<std::size_t>(length - 2, base + got - pos - 4);
      orientation = ExifOrientation(m + 4, held);
    }
    pos += 2 + length;
  }
}

bool Measure(const char* path, unsigned& w, unsigned& h) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char buf[kBlock];
  const ssize_t got = pread(fd, buf, kBlock, 0);
  bool ok = false;
  if (got >= 26 && buf[0] == 0xFF && buf[1] == 0xD8) {
    ok = Jpeg(fd, buf, std::size_t(got), w, h);
  } else if (got >= 10 && std::memcmp(buf, "GIF8", 4) == 0) {
    w = Le16(buf + 6);
    h = Le16(buf + 8);
    ok = true;
  } else if (got >= 26 && buf[0] == 'B' && buf[1] == 'M') {
    if (Le32(buf + 14) == 12) {
      w = Le16(buf + 18);
      h = Le16(buf + 20);
    } else {
      w = Le32(buf + 18);
      const auto sh = std::int32_t(Le32(buf + 22));
      h = unsigned(sh < 0 ? -sh : sh);
    }
    ok = true;
  }
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '@') {
      std::ifstream list(argv[i] + 1);
      for (std::string line; std::getline(list, line);) {
        if (!line.empty()) files.push_back(line);
      }
    } else {
      files.push_back(argv[i]);
    }
  }
  std::string out;
  int status = 0;
  for (const std::string& f : files) {
    unsigned w = 0, h = 0;
    if (Measure(f.c_str(), w, h)) {
      out += f + ' ' + std::to_string(w) + ' ' + std::to_string(h) + '\n';
    } else {
      status = 1;
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}
