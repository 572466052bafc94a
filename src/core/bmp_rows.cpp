/*
 * Turns the bytes of a Windows bitmap into rows of 0xAARRGGBB pixels in two steps that share a
 * BmpLayout. ReadBmpLayout checks the headers and settles size, palette, channel masks and the
 * start of the pixels; ReadBmpRows then picks the packed or the run-length reader from the
 * compression. Both readers pull bytes through a Cursor, turn indices or masked values into
 * colours and hand each row to the sink under its displayed y. They rely on the limits that
 * ReadBmpLayout has enforced, so the layout has to come from there first.
 */
#include "core/bmp_rows.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace vimbo {

namespace {

// 64 bits wide on purpose: adding a header size taken from the file, which may be close to 2^32,
// then cannot wrap round.
constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000;

// Puts the bytes together low byte first, whatever the host's byte order or the pointer's
// alignment: 0x34 0x12 gives 0x1234.
std::uint32_t Le16(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8;
}

std::uint32_t Le32(const std::uint8_t* b) { return Le16(b) | Le16(b + 2) << 16; }

// Reads the file front to back through a buffer of its own, so that rows
// and run-length codes cost no read call each.
class Cursor {
 public:
  Cursor(const ReadBytesAt& read, std::uint64_t at) : read_(read), next_(at), buffer_(64 * 1024) {}

  // Copies up to into.size() bytes; fewer only at the end of the file.
  std::size_t Take(std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
      if (begin_ == end_ && !Fill()) break;
      const std::size_t n = std::min(into.size() - done, end_ - begin_);
      std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), n, into.begin() + done);
      begin_ += n;
      done += n;
    }
    return done;
  }

  bool Byte(std::uint8_t& value) {
    if (begin_ == end_ && !Fill()) return false;
    value = buffer_[begin_++];
    return true;
  }

 private:
  // Replaces the whole buffer, so it may run only once every buffered byte is used up (begin_ ==
  // end_). A read of 0 bytes leaves the buffer empty and counts as the end of the data.
  bool Fill() {
    const std::size_t n = read_(next_, buffer_);
    next_ += n;
    begin_ = 0;
    end_ = n;
    return n > 0;
  }

  // Held by reference: the reader passed in must live as long as the cursor.
  const ReadBytesAt& read_;
  std::uint64_t next_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// A mask's place and width, cut to its highest 8 bits: a value is
// (pixel >> shift) & low, widened to 8 bits by repeating its bits.
struct Channel {
  int shift = 0;
  std::uint32_t low = 0;
  int bits = 0;

  // A 5-bit mask 0x7C00 gives shift 10, low 0x1F and bits 5. A 10-bit mask 0x3FF00000 first gives
  // shift 20 and bits 10, then drops its two lowest bits: shift 22, low 0xFF, bits 8. An empty
  // mask leaves bits at 0, and Of then gives 0.
  explicit Channel(std::uint32_t mask) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    low = mask >> shift;
    bits = std::bit_width(low);
    if (bits > 8) {
      shift += bits - 8;
      low >>= bits - 8;
      bits = 8;
    }
  }

  std::uint32_t Of(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    // The value moves to the top of the byte and its bits are copied downwards, doubling the
    // filled part each turn, so that full strength reaches 255. With 5 bits, 0x1F becomes 0xF8 and
    // then 0xFF, and 0x10 becomes 0x80 and then 0x84.
    std::uint32_t value = ((pixel >> shift) & low) << (8 - bits);
    for (int filled = bits; filled < 8; filled *= 2) value |= value >> filled;
    return value & 0xFF;
  }
};

// Each run-length code goes with one depth only, and bit fields need 16 or 32 bits, so a 24-bit
// bitmap reaches the row reader only with the fixed masks.
bool ValidKind(int bits, std::uint32_t compression) {
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  return compression == kRgb || (compression == kRle8 && bits == 8) ||
         (compression == kRle4 && bits == 4) ||
         (compression == kBitFields && (bits == 16 || bits == 32));
}

// The palette padded to every index a pixel can hold: an index past the
// stored colours shows black.
std::array<std::uint32_t, 256> Lookup(const std::vector<std::uint32_t>& palette) {
  // With all 256 entries present, the row readers can look up any byte value without a range
  // check.
  std::array<std::uint32_t, 256> table;
  table.fill(kOpaqueBlack);
  std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), 256), table.begin());
  return table;
}

// Rows are stored bottom first unless topDown is set: at height 3, stored row 0 is displayed row
// 2.
int DisplayRow(const BmpLayout& layout, int stored) {
  return layout.topDown ? stored : layout.height - 1 - stored;
}

int ReadPackedRows(const BmpLayout& layout, Cursor& cursor, const BmpRowSink& sink) {
  const int width = layout.width;
  const int bits = layout.bitsPerPixel;
  // Rows are padded to whole groups of 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) /
  // 32 * 4 gives 16 bytes, one of them padding. The product is taken in 64 bits, as a large width
  // would overflow an int.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  std::vector<std::uint8_t> bytes(stride);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
  const std::array<std::uint32_t, 256> colours = Lookup(layout.palette);
  const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]),
      alpha(layout.masks[3]);

  // The usual 24- and 32-bit layouts skip the general mask arithmetic.
  const bool plainMasks = layout.masks[0] == 0xFF0000 && layout.masks[1] == 0xFF00 &&
                          layout.masks[2] == 0xFF && !layout.hasAlpha;
  for (int stored = 0; stored < layout.height; ++stored) {
    // A row cut short by the end of the file is not handed over; the result counts the complete
    // rows before it.
    if (cursor.Take(bytes) != bytes.size()) return stored;
    const std::uint8_t* b = bytes.data();
    std::uint32_t* out = row.data();
    switch (bits) {
      case 1:
        // The leftmost pixel sits in the highest bit of its byte; with 4 bits per pixel it is
        // likewise the high half.
        for (int x = 0; x < width; ++x) out[x] = colours[(b[x / 8] >> (7 - x % 8)) & 1];
        break;
      case 4:
        for (int x = 0; x < width; ++x) out[x] = colours[(b[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F];
        break;
      case 8:
        for (int x = 0; x < width; ++x) out[x] = colours[b[x]];
        break;
      default:
        if (plainMasks && bits >= 24) {
          const int step = bits / 8;
          for (int x = 0; x < width; ++x, b += step) {
            out[x] = kOpaqueBlack | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
          }
          break;
        }
        for (int x = 0; x < width; ++x) {
          const std::uint8_t* p = b + static_cast<std::size_t>(x) * (bits / 8);
          // A 24-bit pixel has only three bytes, so the fourth is touched for 32 bits alone.
          std::uint32_t value = bits == 16 ? Le16(p) : Le16(p) | std::uint32_t{p[2]} << 16;
          if (bits == 32) value |= std::uint32_t{p[3]} << 24;
          const std::uint32_t a = layout.hasAlpha ? alpha.Of(value) : 0xFF;
          out[x] = a << 24 | red.Of(value) << 16 | green.Of(value) << 8 | blue.Of(value);
        }
    }
    // The same row buffer is filled again for the next row, so a sink must copy the pixels it
    // wants to keep.
    sink(DisplayRow(layout, stored), row);
  }
  return layout.height;
}

// Run-length codes: a count and a colour (two alternating colours for 4
// bits), or an escape: end of the row, end of the picture, a jump ahead, or
// a run of literal pixels padded to an even number of bytes.
int ReadRunLengthRows(const BmpLayout& layout, Cursor& cursor, const BmpRowSink& sink) {
  const int width = layout.width;
  const int height = layout.height;
  const bool fourBits = layout.compression == kRle4;
  const std::array<std::uint32_t, 256> colours = Lookup(layout.palette);
  // Each row starts out in colour 0, which is what pixels skipped by a jump or an early row end
  // keep.
  std::vector<std::uint32_t> row(static_cast<std::size_t>(width), colours[0]);
  int stored = 0;
  int x = 0;
  bool anyCode = false;

  const auto put = [&](std::uint8_t index) {
    if (x < width) row[static_cast<std::size_t>(x++)] = colours[index];
  };
  // Hands over the rows up to (not including) the stored row `to`.
  const auto advanceTo = [&](int to) {
    while (stored < to) {
      sink(DisplayRow(layout, stored), row);
      std::fill(row.begin(), row.end(), colours[0]);
      ++stored;
    }
  };

  std::uint8_t count;
  while (stored < height && cursor.Byte(count)) {
    anyCode = true;
    std::uint8_t value;
    if (count > 0) {
      if (!cursor.Byte(value)) break;
      // Pixels past the row's end are dropped.
      for (int i = 0; i < count; ++i)
        put(fourBits ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      continue;
    }
    std::uint8_t escape;
    // Escape 1 ends the picture; the rows still missing are handed over after the loop.
    if (!cursor.Byte(escape) || escape == 1) break;
    if (escape == 0) {
      advanceTo(stored + 1);
      x = 0;
    } else if (escape == 2) {
      std::uint8_t dx, dy;
      if (!cursor.Byte(dx) || !cursor.Byte(dy)) break;
      // A jump stays inside the picture: at height 10, from stored row 8 with dy 5, it lands on
      // row 9. The row being left goes to the sink as it stands; with dy 0 nothing is handed over
      // and the current row is drawn on.
      const int target = std::min(stored + dy, height - 1);
      x = std::min(x + dx, width - 1);
      advanceTo(target);
    } else {
      // Here the escape value is itself the number of literal pixels, 3 or more. Five 4-bit pixels
      // take (5 + 1) / 2 = 3 bytes, and the low half of the third is ignored.
      const int bytes = fourBits ? (escape + 1) / 2 : escape;
      bool complete = true;
      for (int i = 0; i < bytes && complete; ++i) {
        complete = cursor.Byte(value);
        if (!complete) break;
        if (fourBits) {
          put(value >> 4);
          if (2 * i + 1 < escape) put(value & 0x0F);
        } else {
          put(value);
        }
      }
      if (!complete) break;
      // The padding byte has to be consumed, or it would be taken for the next count and every
      // later code would be misread.
      if (bytes % 2 == 1 && !cursor.Byte(value)) break;
    }
  }
  if (!anyCode) return 0;
  // Worked out before advanceTo moves `stored` to the end. The row in progress counts as read:
  // codes that stop in stored row 3 of 10 give 4, though the sink gets all 10.
  const int fromFile = std::min(stored + 1, height);
  advanceTo(height);
  return fromFile;
}

}  // namespace

std::optional<BmpLayout> ReadBmpLayout(const ReadBytesAt& read) {
  // The file header and the longest info header with its masks.
  std::array<std::uint8_t, kFileHeaderSize + 124> head{};
  const std::size_t got = read(0, head);
  // 18 bytes are the least that hold the info header's size field, on which everything after
  // depends.
  if (got < kFileHeaderSize + 4 || head[0] != 'B' || head[1] != 'M') return std::nullopt;
  const std::uint32_t pixelOffset = Le32(&head[10]);
  const std::uint32_t infoSize = Le32(&head[14]);
  const bool core = infoSize == kCoreHeaderSize;
  if (!core && infoSize < 16) return std::nullopt;
  const std::uint64_t infoEnd = kFileHeaderSize + infoSize;
  if (got < std::min<std::uint64_t>(infoEnd, head.size())) return std::nullopt;
  // Fields past the header's own size read as zero.
  std::fill(
      head.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(infoEnd, head.size())),
      head.end(), 0);

  BmpLayout layout;
  std::int64_t height;
  int planes;
  std::uint32_t coloursUsed = 0;
  if (core) {
    layout.width = static_cast<int>(Le16(&head[18]));
    height = Le16(&head[20]);
    planes = static_cast<int>(Le16(&head[22]));
    layout.bitsPerPixel = static_cast<int>(Le16(&head[24]));
  } else {
    const std::int64_t width = static_cast<std::int32_t>(Le32(&head[18]));
    height = static_cast<std::int32_t>(Le32(&head[22]));
    // The lowest 32-bit height is refused because its positive counterpart does not fit the
    // layout's int.
    if (width <= 0 || height == INT_MIN) return std::nullopt;
    layout.width = static_cast<int>(width);
    planes = static_cast<int>(Le16(&head[26]));
    layout.bitsPerPixel = static_cast<int>(Le16(&head[28]));
    layout.compression = Le32(&head[30]);
    coloursUsed = Le32(&head[46]);
    for (int i = 0; i < 4; ++i) layout.masks[static_cast<std::size_t>(i)] = Le32(&head[54 + 4 * i]);
  }
  if (layout.width <= 0 || height == 0 || planes != 1) return std::nullopt;
  if (!ValidKind(layout.bitsPerPixel, layout.compression)) return std::nullopt;
  layout.topDown = height < 0;
  layout.height = static_cast<int>(height < 0 ? -height : height);

  std::uint64_t tableEnd = infoEnd;
  const int bits = layout.bitsPerPixel;
  if (bits <= 8) {
    // A count of 0 means the full table for the depth, 16 colours at 4 bits. The limit of 256 is
    // checked before the table is allocated, so a wild count costs no memory.
    const std::uint32_t colours = coloursUsed != 0 ? coloursUsed : 1u << bits;
    if (colours > 256) return std::nullopt;
    const std::size_t entry = core ? 3 : 4;
    std::vector<std::uint8_t> table(colours * entry);
    if (read(infoEnd, table) != table.size()) return std::nullopt;
    for (std::uint32_t i = 0; i < colours; ++i) {
      const std::uint8_t* e = &table[i * entry];
      layout.palette.push_back(kOpaqueBlack | std::uint32_t{e[2]} << 16 | std::uint32_t{e[1]} << 8 |
                               e[0]);
    }
    tableEnd += table.size();
    // The header may have held values where masks stand; an indexed bitmap does not use them.
    layout.masks = {};
  } else if (layout.compression == kBitFields) {
    if (infoSize < 52) {
      // The masks follow a header too short to hold them.
      std::array<std::uint8_t, 12> masks{};
      if (read(infoEnd, masks) != masks.size()) return std::nullopt;
      for (int i = 0; i < 3; ++i) layout.masks[static_cast<std::size_t>(i)] = Le32(&masks[4 * i]);
      layout.masks[3] = 0;
      tableEnd += masks.size();
    }
    // A 52-byte header ends before the alpha mask, which was therefore zeroed above and means
    // opaque.
    layout.hasAlpha = layout.masks[3] != 0;
  } else {
    const bool sixteen = bits == 16;
    // Saved first, since the next statement overwrites all four masks: without bit fields, the
    // colour masks in the header do not count.
    const std::uint32_t alphaMask = layout.masks[3];
    layout.masks = {sixteen ? 0x7C00u : 0xFF0000u, sixteen ? 0x03E0u : 0xFF00u,
                    sixteen ? 0x001Fu : 0xFFu, 0};
    // Only a header that names the top byte as alpha makes an uncompressed
    // 32-bit bitmap transparent; elsewhere that byte is often left unset.
    if (bits == 32 && infoSize >= kV4HeaderSize && alphaMask == 0xFF000000) {
      layout.masks[3] = alphaMask;
      layout.hasAlpha = true;
    }
  }
  // A pixel offset that points into the headers is not believed.
  layout.pixelsAt = std::max<std::uint64_t>(pixelOffset, tableEnd);
  return layout;
}

int ReadBmpRows(const BmpLayout& layout, const ReadBytesAt& read, const BmpRowSink& sink) {
  if (layout.width <= 0 || layout.height <= 0) return 0;
  Cursor cursor(read, layout.pixelsAt);
  if (layout.compression == kRle8 || layout.compression == kRle4) {
    return ReadRunLengthRows(layout, cursor, sink);
  }
  return ReadPackedRows(layout, cursor, sink);
}

ReadBytesAt ReadBytesOf(std::span<const std::uint8_t> bytes) {
  return [bytes](std::uint64_t offset, std::span<std::uint8_t> into) {
    // Without this check the subtraction below would wrap for an offset past the end and the copy
    // would leave the buffer.
    if (offset >= bytes.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(into.size(), bytes.size() - offset);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
    return n;
  };
}

}  // namespace vimbo
