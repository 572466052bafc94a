// The floor for the measuring figures: the least a header reader must do.
// For each file: open, read the first 4 KiB, walk the headers (a JPEG's
// segments up to the frame header, read further by offset only when a
// segment lies beyond what was read, with the EXIF orientation when the
// first read holds it; a GIF's logical screen; a BMP's header; a PNG's
// IHDR; a WebP's VP8, VP8L or VP8X chunk; an AVIF/HEIF file's first ispe
// box in the first block; a JPEG XL codestream's size header, bare or in
// the container's first jxlc box; an SVG root's width and height in px or
// unitless), close. Orientations other than a JPEG's are not applied: less
// work than any reader that applies them.
// Prints "NAME WIDTH HEIGHT" per file, upright, in one write at the end.
// With --threads N the files are shared out, in runs of 64, among N
// threads, as vimbo-tags shares them among its workers; each helper has a
// table of open files of its own, as vimbo-tags' workers have (a shared
// table's lock is what threads opening files side by side wait for).
//
// With --regular-only each file is also looked at (fstat) between the open
// and the read, and read only when it is a regular file, as every reader of
// the program must.
//
//   vimbo-bench-floor [--threads N] [--regular-only] FILE...   or   ... @LISTFILE
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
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

std::uint32_t Be32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool Webp(const unsigned char* b, std::size_t got, unsigned& w, unsigned& h) {
  if (got < 30) return false;
  const unsigned char* c = b + 12;
  if (std::memcmp(c, "VP8 ", 4) == 0) {
    w = Le16(c + 14) & 0x3FFF;
    h = Le16(c + 16) & 0x3FFF;
  } else if (std::memcmp(c, "VP8L", 4) == 0) {
    const std::uint32_t bits = Le32(c + 9);
    w = (bits & 0x3FFF) + 1;
    h = ((bits >> 14) & 0x3FFF) + 1;
  } else if (std::memcmp(c, "VP8X", 4) == 0) {
    w = (Le32(c + 12) & 0xFFFFFF) + 1;
    h = (Le32(c + 15) & 0xFFFFFF) + 1;
  } else {
    return false;
  }
  return true;
}

// The first ispe property of the first block.
bool Ispe(const unsigned char* b, std::size_t got, unsigned& w, unsigned& h) {
  const std::string_view view(reinterpret_cast<const char*>(b), got);
  const std::size_t at = view.find("ispe");
  if (at == std::string_view::npos || at + 16 > got) return false;
  w = Be32(b + at + 8);
  h = Be32(b + at + 12);
  return true;
}

// A JPEG XL size header, from its first byte after the signature FF 0A.
bool JxlSize(const unsigned char* p, std::size_t n, unsigned& w, unsigned& h) {
  std::size_t bit = 0;
  auto read = [&](unsigned count) {
    unsigned v = 0;
    for (unsigned i = 0; i < count; ++i, ++bit) {
      if (bit / 8 >= n) return 0u;
      v |= unsigned((p[bit / 8] >> (bit % 8)) & 1) << i;
    }
    return v;
  };
  auto u32 = [&]() {
    static constexpr unsigned kBits[] = {9, 13, 18, 30};
    return read(kBits[read(2)]) + 1;
  };
  const bool small = read(1) != 0;
  h = small ? (read(5) + 1) * 8 : u32();
  const unsigned ratio = read(3);
  static constexpr unsigned kNum[] = {0, 1, 12, 4, 3, 16, 5, 2};
  static constexpr unsigned kDen[] = {1, 1, 10, 3, 2, 9, 4, 1};
  if (ratio != 0) {
    w = unsigned(std::uint64_t(h) * kNum[ratio] / kDen[ratio]);
  } else {
    w = small ? (read(5) + 1) * 8 : u32();
  }
  return w != 0 && h != 0;
}

bool Jxl(const unsigned char* b, std::size_t got, unsigned& w, unsigned& h) {
  if (got >= 2 && b[0] == 0xFF && b[1] == 0x0A) return JxlSize(b + 2, got - 2, w, h);
  const std::string_view view(reinterpret_cast<const char*>(b), got);
  const std::size_t at = view.find("jxlc");
  if (at == std::string_view::npos || at + 6 > got) return false;
  return JxlSize(b + at + 6, got - at - 6, w, h);
}

// An SVG root's width and height: a number, "px" or nothing after it.
bool Svg(const unsigned char* b, std::size_t got, unsigned& w, unsigned& h) {
  const std::string_view view(reinterpret_cast<const char*>(b), got);
  const std::size_t root = view.find("<svg");
  if (root == std::string_view::npos) return false;
  const std::size_t end = view.find('>', root);
  const std::string_view tag = view.substr(root, end - root);
  auto side = [&](std::string_view name) -> unsigned {
    const std::size_t at = tag.find(name);
    if (at == std::string_view::npos) return 0;
    return unsigned(std::strtoul(tag.data() + at + name.size(), nullptr, 10));
  };
  w = side(" width=\"");
  h = side(" height=\"");
  return w != 0 && h != 0;
}

bool regularOnly = false;

bool Measure(const char* path, unsigned& w, unsigned& h) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (regularOnly) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      return false;
    }
  }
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
  } else if (got >= 24 && std::memcmp(buf, "\x89PNG\r\n\x1a\n", 8) == 0) {
    w = Be32(buf + 16);
    h = Be32(buf + 20);
    ok = true;
  } else if (got >= 30 && std::memcmp(buf, "RIFF", 4) == 0 &&
             std::memcmp(buf + 8, "WEBP", 4) == 0) {
    ok = Webp(buf, std::size_t(got), w, h);
  } else if (got >= 12 && std::memcmp(buf + 4, "ftyp", 4) == 0) {
    ok = Ispe(buf, std::size_t(got), w, h);
  } else if (got >= 12 &&
             ((buf[0] == 0xFF && buf[1] == 0x0A) || std::memcmp(buf + 4, "JXL ", 4) == 0)) {
    ok = Jxl(buf, std::size_t(got), w, h);
  } else if (got > 0) {
    ok = Svg(buf, std::size_t(got), w, h);
  }
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  unsigned threads = 1;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
    threads = unsigned(std::max(1, std::atoi(argv[2])));
    first = 3;
  }
  if (first < argc && std::strcmp(argv[first], "--regular-only") == 0) {
    regularOnly = true;
    ++first;
  }
  for (int i = first; i < argc; ++i) {
    if (argv[i][0] == '@') {
      std::ifstream list(argv[i] + 1);
      for (std::string line; std::getline(list, line);) {
        if (!line.empty()) files.push_back(line);
      }
    } else {
      files.push_back(argv[i]);
    }
  }
  // Each run of files written into its own place, joined in order.
  constexpr std::size_t kRun = 64;
  std::vector<std::string> outs((files.size() + kRun - 1) / kRun);
  std::atomic<std::size_t> next{0};
  std::atomic<int> status{0};
  auto work = [&] {
    for (std::size_t run; (run = next.fetch_add(1)) < outs.size();) {
      std::string& out = outs[run];
      for (std::size_t i = run * kRun; i < std::min(files.size(), (run + 1) * kRun); ++i) {
        unsigned w = 0, h = 0;
        if (Measure(files[i].c_str(), w, h)) {
          out += files[i] + ' ' + std::to_string(w) + ' ' + std::to_string(h) + '\n';
        } else {
          status = 1;
        }
      }
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    helpers.emplace_back([&] {
      syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_UNSHARE);
      work();
    });
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  std::string out;
  for (const std::string& part : outs) out += part;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}
