#include "core/progressive_jpeg.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

namespace vimbo {

namespace {

constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::uint8_t kSof2 = 0xC2;
constexpr std::uint8_t kSof15 = 0xCF;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kDac = 0xCC;
constexpr std::uint8_t kRst0 = 0xD0;
constexpr std::uint8_t kRst7 = 0xD7;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kDqt = 0xDB;
constexpr std::uint8_t kDnl = 0xDC;
constexpr std::uint8_t kDri = 0xDD;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp14 = 0xEE;
constexpr std::uint8_t kApp15 = 0xEF;
constexpr std::uint8_t kCom = 0xFE;
constexpr std::uint8_t kTem = 0x01;

constexpr std::size_t kBufferBytes = 64 * 1024;
// Each scan of detail decoded reads through a smaller buffer of its own;
// a file with more such scans than this goes to the full decoder.
constexpr std::size_t kDetailBufferBytes = 8 * 1024;
constexpr std::size_t kMaxDetailScans = 64;
// A decoder's limits: sides, blocks in one interleaved unit, the step of
// the last successive approximation.
constexpr int kMaxSide = 65500;
constexpr int kMaxBlocksInMcu = 10;
constexpr int kMaxApproximation = 13;

bool IsRestart(std::uint8_t marker) { return marker >= kRst0 && marker <= kRst7; }

// Where the n-th coefficient in zigzag order lies in a block stored row
// by row. Positions past the last lead to it, as decoders guard a run
// that overshoots the band.
constexpr std::array<std::uint8_t, 80> kNaturalOrder = [] {
  std::array<std::uint8_t, 80> order{};
  int row = 0, column = 0;
  for (int n = 0; n < 64; ++n) {
    order[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(row * 8 + column);
    if ((row + column) % 2 == 0) {  // going up and right
      if (column == 7) {
        ++row;
      } else if (row == 0) {
        ++column;
      } else {
        --row, ++column;
      }
    } else if (row == 7) {
      ++column;
    } else if (column == 0) {
      ++row;
    } else {
      ++row, --column;
    }
  }
  for (std::size_t n = 64; n < order.size(); ++n) order[n] = 63;
  return order;
}();

// The other way round: where each coefficient of a block stored row by
// row comes in zigzag order.
constexpr std::array<std::uint8_t, 64> kZigzagOrder = [] {
  std::array<std::uint8_t, 64> order{};
  for (std::size_t n = 0; n < 64; ++n) order[kNaturalOrder[n]] = static_cast<std::uint8_t>(n);
  return order;
}();

// Reads the file front to back through a buffer of its own; jumps forward
// over what it need not read.
class Cursor {
 public:
  Cursor(const ReadBytesAt& read, std::size_t bufferBytes) : read_(read), buffer_(bufferBytes) {}

  std::uint64_t Position() const { return start_ + begin_; }

  void Seek(std::uint64_t at) {
    if (at >= start_ && at - start_ <= end_) {
      begin_ = static_cast<std::size_t>(at - start_);
      return;
    }
    start_ = at;
    begin_ = end_ = 0;
  }

  bool Byte(std::uint8_t& value) {
    if (begin_ == end_ && !Fill()) return false;
    value = buffer_[begin_++];
    return true;
  }

  bool Take(std::span<std::uint8_t> into) {
    for (std::uint8_t& b : into) {
      if (!Byte(b)) return false;
    }
    return true;
  }

  // Moves past the next 0xFF byte; false when the file ends first.
  bool PassNextFf() {
    for (;;) {
      if (begin_ == end_ && !Fill()) return false;
      const void* found = std::memchr(buffer_.data() + begin_, 0xFF, end_ - begin_);
      if (found != nullptr) {
        begin_ =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - buffer_.data()) + 1;
        return true;
      }
      begin_ = end_;
    }
  }

 private:
  bool Fill() {
    start_ += end_;
    begin_ = 0;
    end_ = std::min(read_(start_, buffer_), buffer_.size());
    return end_ > 0;
  }

  const ReadBytesAt& read_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;  // where buffer_[0] lies in the file
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The next marker's code, passing over whatever bytes are not a marker as
// a decoder does. The end of the file reads as the end-of-image marker, as
// decoders take a cut file.
std::uint8_t NextMarker(Cursor& in) {
  for (;;) {
    if (!in.PassNextFf()) return kEoi;
    std::uint8_t code = 0;
    do {
      if (!in.Byte(code)) return kEoi;
    } while (code == 0xFF);
    if (code != 0) return code;
  }
}

// A Huffman table as a segment defines it: the count of codes of each
// length 1 to 16, then the symbols in code order.
struct HuffmanCounts {
  std::array<std::uint8_t, 17> counts{};  // [0] unused
  std::array<std::uint8_t, 256> symbols{};
};

// Codes up to this long are looked up at once.
constexpr int kQuickBits = 9;

// The table ready for decoding canonical codes.
struct HuffmanTable {
  std::array<std::int32_t, 18> maxCode{};  // -1 where no code has the length
  std::array<std::int32_t, 17> offset{};   // code + offset is the symbol's index
  std::array<std::uint8_t, 256> symbols{};
  // By the next kQuickBits bits: the code's length << 8 | its symbol, 0
  // for a longer code.
  std::array<std::uint16_t, 1 << kQuickBits> quick{};
};

int SymbolOf(const HuffmanTable& table, std::int32_t code, int length) {
  const std::int32_t index = code + table.offset[static_cast<std::size_t>(length)];
  return index >= 0 && index < 256 ? table.symbols[static_cast<std::size_t>(index)] : 0;
}

// Nothing for a table a decoder refuses: more than 256 codes, codes that
// do not fit their length, or DC symbols over 15.
std::optional<HuffmanTable> BuildTable(const HuffmanCounts& defined, bool dc) {
  std::array<int, 257> sizes{};
  int n = 0;
  for (int length = 1; length <= 16; ++length) {
    const int count = defined.counts[static_cast<std::size_t>(length)];
    if (n + count > 256) return std::nullopt;
    for (int i = 0; i < count; ++i) sizes[static_cast<std::size_t>(n++)] = length;
  }
  std::array<std::int32_t, 256> codes{};
  std::int32_t code = 0;
  int size = sizes[0];
  for (int p = 0; sizes[static_cast<std::size_t>(p)] != 0;) {
    while (sizes[static_cast<std::size_t>(p)] == size)
      codes[static_cast<std::size_t>(p++)] = code++;
    if (code >= (std::int32_t{1} << size)) return std::nullopt;
    code <<= 1;
    ++size;
  }
  HuffmanTable table;
  int p = 0;
  for (int length = 1; length <= 16; ++length) {
    const int count = defined.counts[static_cast<std::size_t>(length)];
    if (count == 0) {
      table.maxCode[static_cast<std::size_t>(length)] = -1;
      continue;
    }
    table.offset[static_cast<std::size_t>(length)] = p - codes[static_cast<std::size_t>(p)];
    p += count;
    table.maxCode[static_cast<std::size_t>(length)] = codes[static_cast<std::size_t>(p - 1)];
  }
  table.maxCode[17] = 0xFFFFF;  // ends the search of a bad code
  table.symbols = defined.symbols;
  for (std::uint32_t bits = 0; bits < table.quick.size(); ++bits) {
    for (int length = 1; length <= kQuickBits; ++length) {
      const auto code = static_cast<std::int32_t>(bits >> (kQuickBits - length));
      if (code <= table.maxCode[static_cast<std::size_t>(length)]) {
        table.quick[bits] = static_cast<std::uint16_t>(length << 8 | SymbolOf(table, code, length));
        break;
      }
    }
  }
  if (dc) {
    for (int i = 0; i < n; ++i) {
      if (defined.symbols[static_cast<std::size_t>(i)] > 15) return std::nullopt;
    }
  }
  return table;
}

// Entropy-coded bits, with stuffed zero bytes taken out. At a marker the
// data ends: zero bits follow, and the decoder notes that it ran short.
class BitReader {
 public:
  explicit BitReader(Cursor& in) : in_(in) {}

  int Bit() { return Bits(1); }

  // The next n bits (1 to 16).
  int Bits(int n) {
    if (count_ < n) Load();
    const auto value = static_cast<int>(buffer_ >> (64 - n));
    Consume(n);
    return value;
  }

  int Decode(const HuffmanTable& table) {
    if (count_ < 17) Load();
    const std::uint16_t quick = table.quick[static_cast<std::size_t>(buffer_ >> (64 - kQuickBits))];
    if (quick != 0) {
      Consume(quick >> 8);
      return quick & 0xFF;
    }
    const auto window = static_cast<std::uint32_t>(buffer_ >> (64 - 17));
    for (int length = kQuickBits + 1; length <= 16; ++length) {
      const auto code = static_cast<std::int32_t>(window >> (17 - length));
      if (code <= table.maxCode[static_cast<std::size_t>(length)]) {
        Consume(length);
        return SymbolOf(table, code, length);
      }
    }
    Consume(17);
    return 0;  // a bad code reads as 0, as decoders do
  }

  // Drops the bits read ahead (at a restart): they hold no marker.
  void DropBits() {
    buffer_ = 0;
    count_ = 0;
  }

  // A new scan's data starts.
  void Start() {
    marker = 0;
    ranShort = false;
    DropBits();
  }

  std::uint8_t marker = 0;  // the marker that ended the data, 0 while none has
  bool ranShort = false;

 private:
  // Reads whole bytes into the buffer, up to the marker that ends the
  // data; past it only zero bits follow.
  void Load() {
    while (count_ <= 56 && marker == 0) {
      std::uint8_t code = 0;
      if (!in_.Byte(code)) {
        marker = kEoi;
        break;
      }
      if (code == 0xFF) {
        std::uint8_t next = 0;
        do {
          if (!in_.Byte(next)) next = kEoi;
        } while (next == 0xFF);
        if (next != 0) {
          marker = next;
          break;
        }
      }
      buffer_ |= std::uint64_t{code} << (56 - count_);
      count_ += 8;
    }
  }

  // Takes n bits; those past the data's end are zeros, and the decoder
  // notes that it ran short.
  void Consume(int n) {
    if (n > count_) {
      ranShort = true;
      buffer_ = 0;
      count_ = 0;
      return;
    }
    buffer_ <<= n;
    count_ -= n;
  }

  Cursor& in_;
  std::uint64_t buffer_ = 0;  // from the top bit down
  int count_ = 0;             // bits of data in it
};

// The entropy-coded data of one scan, unit by unit, with the restart
// markers between runs of units.
class ScanStream {
 public:
  ScanStream(Cursor& in, int restartInterval)
      : bits(in), in_(in), interval_(restartInterval), toGo_(restartInterval) {
    bits.Start();
  }

  enum class Unit {
    kDecode,
    kKeep,  // its data is missing: the unit keeps the values it has
    kEnd,   // nothing more of the scan decodes
  };

  // Called before each unit; `restarted` tells that a restart marker came
  // before it, so the predictions start again.
  Unit Next(bool& restarted) {
    restarted = false;
    if (interval_ != 0) {
      if (toGo_ == 0) {
        Restart();
        restarted = true;
        toGo_ = interval_;
      }
      --toGo_;
    }
    if (!bits.ranShort) return Unit::kDecode;
    // Nothing more comes before the marker that ended the data: the units
    // keep their values up to the next restart, or to the end when the
    // marker is no restart marker.
    return interval_ != 0 && IsRestart(bits.marker) ? Unit::kKeep : Unit::kEnd;
  }

  BitReader bits;

 private:
  // Past the restart marker that should come next; a missing or
  // misnumbered one is resynchronised as decoders do.
  void Restart() {
    const int expected = nextRestart_;
    nextRestart_ = (nextRestart_ + 1) & 7;
    bits.DropBits();
    if (bits.marker == 0) bits.marker = NextMarker(in_);
    if (bits.marker == kRst0 + expected) {
      bits.marker = 0;
    } else {
      for (;;) {
        const std::uint8_t marker = bits.marker;
        const auto restart = [](int n) { return static_cast<std::uint8_t>(kRst0 + (n & 7)); };
        if (marker < kSof0) {
          bits.marker = NextMarker(in_);  // not a marker at all: passed over
        } else if (!IsRestart(marker) || marker == restart(expected + 1) ||
                   marker == restart(expected + 2)) {
          break;  // left for what comes after: the data between is missing
        } else if (marker == restart(expected - 1) || marker == restart(expected - 2)) {
          bits.marker = NextMarker(in_);  // an earlier one: look further
        } else {
          bits.marker = 0;  // taken for the expected one
          break;
        }
      }
    }
    if (bits.marker == 0) bits.ranShort = false;
  }

  Cursor& in_;
  int interval_;
  std::int64_t toGo_;
  int nextRestart_ = 0;
};

using QuantTable = std::array<std::uint16_t, 64>;  // row by row over the block

struct Component {
  std::uint8_t id = 0;
  int h = 1;
  int v = 1;
  int quantTable = 0;
  std::optional<QuantTable> quant;  // its table, taken at its first scan
  // Pixels of the eighth-size picture a block gives on each side, as the
  // decoder chooses: 2 or 4 where the component's resolution is half or a
  // quarter of the picture's on both axes, else 1 (its DC alone).
  int scale = 1;
  int blocksAcross = 0;  // whole units of blocks, as interleaved scans code them
  int blocksDown = 0;
  int usedAcross = 0;  // the blocks that cover the picture, as a scan of it alone codes them
  int usedDown = 0;
  std::vector<std::int16_t> dc;
};

std::uint32_t Be16(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 8 | static_cast<std::uint32_t>(b[1]);
}

int DivideUp(std::int64_t a, std::int64_t b) { return static_cast<int>((a + b - 1) / b); }

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

std::uint32_t Rgb(int r, int g, int b) {
  return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

// YCbCr to RGB in the decoder's fixed-point arithmetic, so the colours
// match a full decode's.
struct YccToRgb {
  static constexpr int kScaleBits = 16;
  static constexpr std::int64_t kHalf = std::int64_t{1} << (kScaleBits - 1);
  static constexpr std::int64_t Fix(double x) {
    return static_cast<std::int64_t>(x * (std::int64_t{1} << kScaleBits) + 0.5);
  }

  std::array<int, 3> operator()(int y, int cb, int cr) const {
    const std::int64_t b = cb - 128, r = cr - 128;
    const int red = y + static_cast<int>((Fix(1.40200) * r + kHalf) >> kScaleBits);
    const int green =
        y + static_cast<int>((-Fix(0.34414) * b + kHalf - Fix(0.71414) * r) >> kScaleBits);
    const int blue = y + static_cast<int>((Fix(1.77200) * b + kHalf) >> kScaleBits);
    return {Clamp(red), Clamp(green), Clamp(blue)};
  }
};

// The decoder's limit after an inverse DCT: the level plus 128, clamped,
// for levels within 512 of 0; farther ones wrap round as its table does.
constexpr std::array<std::uint8_t, 1024> kRangeLimit = [] {
  std::array<std::uint8_t, 1024> limit{};
  for (int i = 0; i < 1024; ++i) {
    limit[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i < 128   ? i + 128
                                                                   : i < 512 ? 255
                                                                   : i < 896 ? 0
                                                                             : i - 896);
  }
  return limit;
}();

std::uint8_t RangeLimit(std::int64_t level) {
  return kRangeLimit[static_cast<std::size_t>(level & 1023)];
}

std::int64_t Descale(std::int64_t x, int bits) {
  return (x + (std::int64_t{1} << (bits - 1))) >> bits;
}

// One axis of the decoder's reduced inverse DCT, in its fixed-point
// arithmetic (13 fraction bits): eight coefficients to the averages of
// each 4 (size 2) or 2 (size 4) of the 8 samples they make, descaled by
// `bits`. Coefficients 2, 4 and 6 (size 2) or 4 (size 4) play no part.
template <int Size>
void ReduceAxis(const std::array<std::int64_t, 8>& in, std::array<std::int64_t, Size>& out,
                int bits) {
  if constexpr (Size == 2) {
    const std::int64_t even = in[0] * (std::int64_t{1} << 15);
    const std::int64_t odd = -5906 * in[7] + 6967 * in[5] - 10426 * in[3] + 29692 * in[1];
    out[0] = Descale(even + odd, bits);
    out[1] = Descale(even - odd, bits);
  } else {
    const std::int64_t dc = in[0] * (std::int64_t{1} << 14);
    const std::int64_t even = 15137 * in[2] - 6270 * in[6];
    const std::int64_t inner = -1730 * in[7] + 11893 * in[5] - 17799 * in[3] + 8697 * in[1];
    const std::int64_t outer = -4176 * in[7] - 4926 * in[5] + 7373 * in[3] + 20995 * in[1];
    out[0] = Descale(dc + even + outer, bits);
    out[3] = Descale(dc + even - outer, bits);
    out[1] = Descale(dc - even + inner, bits);
    out[2] = Descale(dc - even - inner, bits);
  }
}

// A block's Size by Size pixels as the decoder's scaled decode makes
// them from its coefficients in zigzag order: columns first, kept in 32
// bits, then rows. A column or row whose other terms are all zero gives
// its first term alone, exactly as the full arithmetic would.
template <int Size>
void ReducedInverseDct(const std::int16_t* zigzag, std::uint64_t nonzero, const QuantTable& quant,
                       std::uint8_t* out, std::size_t stride) {
  constexpr int kPass1Bits = Size == 2 ? 13 : 12;
  constexpr int kPass2Bits = Size == 2 ? 20 : 19;
  // The terms of each axis the reduced transform uses.
  static constexpr std::array<int, Size == 2 ? 5 : 7> kUsed = [] {
    if constexpr (Size == 2) {
      return std::array<int, 5>{0, 1, 3, 5, 7};
    } else {
      return std::array<int, 7>{0, 1, 2, 3, 5, 6, 7};
    }
  }();
  std::array<std::array<std::int64_t, 8>, Size> rows;
  std::array<std::int64_t, 8> in;
  std::array<std::int64_t, Size> reduced;
  if ((nonzero & ~std::uint64_t{1}) == 0) {
    // The DC alone: every pixel is the block's average.
    const std::int64_t level =
        Descale(static_cast<std::int32_t>(std::int64_t{zigzag[0]} * quant[0] * 4), 5);
    for (int k = 0; k < Size; ++k) {
      std::fill_n(out + static_cast<std::size_t>(k) * stride, Size, RangeLimit(level));
    }
    return;
  }
  // Of each column, the zigzag positions of the terms below its first.
  static constexpr std::array<std::uint64_t, 8> kBelow = [] {
    std::array<std::uint64_t, 8> below{};
    for (std::size_t column = 0; column < 8; ++column) {
      for (const int r : kUsed) {
        if (r != 0) below[column] |= std::uint64_t{1} << kZigzagOrder[r * 8 + column];
      }
    }
    return below;
  }();
  for (const int column : kUsed) {
    if ((nonzero & kBelow[static_cast<std::size_t>(column)]) == 0) {
      const auto top = static_cast<std::size_t>(column);
      reduced.fill(std::int64_t{zigzag[kZigzagOrder[top]]} * quant[top] * 4);
    } else {
      for (const int r : kUsed) {
        const auto at = static_cast<std::size_t>(r * 8 + column);
        in[static_cast<std::size_t>(r)] = std::int64_t{zigzag[kZigzagOrder[at]]} * quant[at];
      }
      ReduceAxis<Size>(in, reduced, kPass1Bits);
    }
    for (int k = 0; k < Size; ++k) {
      rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(column)] =
          static_cast<std::int32_t>(reduced[static_cast<std::size_t>(k)]);
    }
  }
  for (int k = 0; k < Size; ++k) {
    const std::array<std::int64_t, 8>& row = rows[static_cast<std::size_t>(k)];
    bool flat = true;
    for (const int x : kUsed) flat = flat && (x == 0 || row[static_cast<std::size_t>(x)] == 0);
    if (flat) {
      reduced.fill(Descale(row[0], 5));
    } else {
      ReduceAxis<Size>(row, reduced, kPass2Bits);
    }
    for (int x = 0; x < Size; ++x) {
      out[static_cast<std::size_t>(k) * stride + static_cast<std::size_t>(x)] =
          RangeLimit(reduced[static_cast<std::size_t>(x)]);
    }
  }
}

// A scan of detail (AC coefficients) of a component shown from more than
// its DC, as its header gives it.
struct DetailScan {
  std::size_t component = 0;
  int first = 1, last = 63;
  int high = 0, low = 0;
  HuffmanTable table;
  int restartInterval = 0;
  std::uint64_t data = 0;  // where its entropy-coded data starts
};

// One scan of detail as it is decoded, a row of blocks at a time.
struct DetailReader {
  DetailReader(const ReadBytesAt& read, const DetailScan& detail)
      : scan(detail), in(read, kDetailBufferBytes), stream(in, detail.restartInterval) {
    in.Seek(detail.data);
  }

  // The next block of the scan, in its order: its coefficients in zigzag
  // order and a bit for each one that is nonzero, kept here.
  void Block(std::int16_t* block, std::uint64_t& nonzero) {
    if (ended) return;
    bool restarted = false;
    const ScanStream::Unit unit = stream.Next(restarted);
    if (restarted) endOfBands = 0;
    if (unit == ScanStream::Unit::kEnd) ended = true;
    if (unit != ScanStream::Unit::kDecode) return;
    if (scan.high == 0) {
      First(block, nonzero);
    } else {
      Refine(block, nonzero);
    }
  }

  // The first bits of the band's coefficients.
  void First(std::int16_t* block, std::uint64_t& nonzero) {
    if (endOfBands > 0) {
      --endOfBands;
      return;
    }
    BitReader& bits = stream.bits;
    for (int k = scan.first; k <= scan.last; ++k) {
      const int symbol = bits.Decode(scan.table);
      const int run = symbol >> 4;
      const int size = symbol & 15;
      if (size != 0) {
        k += run;
        const int raw = bits.Bits(size);
        const int value = raw < (1 << (size - 1)) ? raw - (1 << size) + 1 : raw;
        const int at = std::min(k, 63);
        block[at] = static_cast<std::int16_t>(static_cast<std::uint32_t>(value) << scan.low);
        // (A value shifted out of 16 bits leaves a zero.)
        const std::uint64_t bit = std::uint64_t{1} << at;
        nonzero = block[at] != 0 ? nonzero | bit : nonzero & ~bit;
      } else if (run == 15) {
        k += 15;  // sixteen zeros
      } else {
        // The band ends here and in the next blocks of the run.
        endOfBands = (1 << run) - 1 + (run != 0 ? bits.Bits(run) : 0);
        break;
      }
    }
  }

  // One more bit of every coefficient of the band: a correction bit for
  // each one already nonzero, new ones among those still zero.
  void Refine(std::int16_t* block, std::uint64_t& nonzero) {
    BitReader& bits = stream.bits;
    const int plus = 1 << scan.low;
    int k = scan.first;
    // Corrects the nonzero coefficients from k to before `end`; a
    // correction never makes one zero.
    const auto correct = [&](int end) {
      const std::uint64_t below = end > 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
      for (std::uint64_t left = nonzero & below >> k << k; left != 0; left &= left - 1) {
        std::int16_t& coefficient = block[std::countr_zero(left)];
        if (bits.Bit() != 0 && (coefficient & plus) == 0) {
          coefficient = static_cast<std::int16_t>(coefficient + (coefficient >= 0 ? plus : -plus));
        }
      }
    };
    const int end = scan.last + 1;
    if (endOfBands == 0) {
      for (; k <= scan.last; ++k) {
        const int symbol = bits.Decode(scan.table);
        const int zeros = symbol >> 4;
        int value = 0;
        if ((symbol & 15) != 0) {
          value = bits.Bit() != 0 ? plus : -plus;
        } else if (zeros != 15) {
          endOfBands = (1 << zeros) + (zeros != 0 ? bits.Bits(zeros) : 0);
          break;
        }
        // Past `zeros` zero coefficients to the place of the new one, the
        // nonzero ones between corrected; past the band's end when it
        // holds too few.
        std::uint64_t free = ~nonzero & ((~std::uint64_t{0} >> (63 - scan.last)) >> k << k);
        for (int i = 0; i < zeros && free != 0; ++i) free &= free - 1;
        const int target = free != 0 ? std::countr_zero(free) : end;
        correct(target);
        k = target;
        if (value != 0) {
          const int at = std::min(k, 63);
          block[at] = static_cast<std::int16_t>(value);
          nonzero |= std::uint64_t{1} << at;
        }
      }
    }
    if (endOfBands > 0) {
      // The rest of the band.
      if (k <= scan.last) correct(end);
      --endOfBands;
    }
  }

  const DetailScan& scan;
  Cursor in;
  ScanStream stream;
  int endOfBands = 0;  // blocks left in which the band holds nothing more
  bool ended = false;
};

}  // namespace

struct ProgressiveJpegDcReader::Decoder {
  explicit Decoder(ReadBytesAt reader) : read(std::move(reader)), in(read, kBufferBytes) {}

  ReadBytesAt read;
  Cursor in;
  std::optional<ProgressiveJpegLayout> layout;
  std::vector<Component> components;
  int maxH = 1;
  int maxV = 1;
  int unitsAcross = 0;  // interleaved units of blocks
  int unitsDown = 0;
  std::array<std::optional<QuantTable>, 4> quantTables;
  std::vector<DetailScan> detailScans;
  std::array<std::optional<HuffmanCounts>, 4> dcTables;
  std::array<std::optional<HuffmanCounts>, 4> acTables;
  int restartInterval = 0;
  bool sawJfif = false;
  bool sawAdobe = false;
  int adobeTransform = 0;
  std::uint8_t pending = 0;  // a marker read but not handled yet

  // A segment's body; false when the file ends inside it.
  bool Body(std::vector<std::uint8_t>& body) {
    std::array<std::uint8_t, 2> length{};
    if (!in.Take(length)) return false;
    const std::uint32_t size = Be16(length.data());
    if (size < 2) {
      body.clear();
      return true;
    }
    body.resize(size - 2);
    return in.Take(body);
  }

  // Passes over a segment by its length, as decoders do.
  bool Skip() {
    std::array<std::uint8_t, 2> length{};
    if (!in.Take(length)) return false;
    const std::uint32_t size = Be16(length.data());
    if (size > 2) in.Seek(in.Position() + size - 2);
    return true;
  }

  // The first bytes of an application segment, then the rest passed over.
  bool Application(std::uint8_t marker) {
    std::array<std::uint8_t, 2> length{};
    if (!in.Take(length)) return false;
    const std::uint32_t size = Be16(length.data());
    const std::uint32_t data = size > 2 ? size - 2 : 0;
    std::array<std::uint8_t, 14> head{};
    const std::uint32_t looked = std::min<std::uint32_t>(data, head.size());
    if (!in.Take(std::span(head).first(looked))) return false;
    if (marker == kApp0 && looked >= 14 && std::memcmp(head.data(), "JFIF\0", 5) == 0) {
      sawJfif = true;
    }
    if (marker == kApp14 && looked >= 12 && std::memcmp(head.data(), "Adobe", 5) == 0) {
      sawAdobe = true;
      adobeTransform = head[11];
    }
    in.Seek(in.Position() + (data - looked));
    return true;
  }

  bool QuantTables() {
    std::vector<std::uint8_t> body;
    if (!Body(body)) return false;
    std::size_t at = 0;
    while (at < body.size()) {
      const int index = body[at] & 0x0F;
      const bool wide = (body[at] >> 4) != 0;
      ++at;
      if (index >= 4) return false;
      const std::size_t entry = wide ? 2 : 1;
      const std::size_t count = std::min<std::size_t>(64, (body.size() - at) / entry);
      // A short table is filled with ones, as decoders do.
      QuantTable table;
      table.fill(1);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = &body[at + i * entry];
        table[kNaturalOrder[i]] = static_cast<std::uint16_t>(wide ? Be16(e) : *e);
      }
      quantTables[static_cast<std::size_t>(index)] = table;
      at += count * entry;
      if (count < 64) return at == body.size();
    }
    return true;
  }

  bool HuffmanTables() {
    std::vector<std::uint8_t> body;
    if (!Body(body)) return false;
    std::size_t at = 0;
    while (body.size() - at > 16) {
      const int index = body[at];
      HuffmanCounts table;
      int count = 0;
      for (std::size_t i = 1; i <= 16; ++i) {
        table.counts[i] = body[at + i];
        count += body[at + i];
      }
      at += 17;
      if (count > 256 || static_cast<std::size_t>(count) > body.size() - at) return false;
      std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(at), count, table.symbols.begin());
      at += static_cast<std::size_t>(count);
      const bool ac = (index & 0x10) != 0;
      const int slot = ac ? index - 0x10 : index;
      if (slot < 0 || slot >= 4) return false;
      (ac ? acTables : dcTables)[static_cast<std::size_t>(slot)] = table;
    }
    return at == body.size();
  }

  bool RestartInterval() {
    std::vector<std::uint8_t> body;
    if (!Body(body) || body.size() != 2) return false;
    restartInterval = static_cast<int>(Be16(body.data()));
    return true;
  }

  bool Frame() {
    std::vector<std::uint8_t> body;
    if (!Body(body) || body.size() < 6) return false;
    const int precision = body[0];
    const int height = static_cast<int>(Be16(&body[1]));
    const int width = static_cast<int>(Be16(&body[3]));
    const int count = body[5];
    if (height == 0 || width == 0 || count == 0) return false;
    if (body.size() != 6 + 3 * static_cast<std::size_t>(count)) return false;
    if (precision != 8 || width > kMaxSide || height > kMaxSide) return false;
    if (count != 1 && count != 3 && count != 4) return false;
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* c = &body[6 + 3 * static_cast<std::size_t>(i)];
      Component component;
      component.id = c[0];
      component.h = c[1] >> 4;
      component.v = c[1] & 0x0F;
      component.quantTable = c[2];
      if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4) return false;
      for (const Component& other : components) {
        if (other.id == component.id) return false;
      }
      components.push_back(component);
      maxH = std::max(maxH, component.h);
      maxV = std::max(maxV, component.v);
    }
    // Sampling ratios must be whole for the decoder to widen the colours.
    for (const Component& c : components) {
      if (maxH % c.h != 0 || maxV % c.v != 0) return false;
    }
    unitsAcross = DivideUp(width, 8 * maxH);
    unitsDown = DivideUp(height, 8 * maxV);
    for (Component& c : components) {
      c.blocksAcross = unitsAcross * c.h;
      c.blocksDown = unitsDown * c.v;
      c.usedAcross = DivideUp(std::int64_t{width} * c.h, 8 * maxH);
      c.usedDown = DivideUp(std::int64_t{height} * c.v, 8 * maxV);
      // The decoder widens a component by a larger inverse DCT while the
      // picture has twice its resolution on both axes, then by repeating.
      while (c.scale < 4 && maxH % (c.h * c.scale * 2) == 0 && maxV % (c.v * c.scale * 2) == 0) {
        c.scale *= 2;
      }
    }
    layout = ProgressiveJpegLayout{width, height, JpegColour::kYCbCr, count};
    return true;
  }

  // The headers up to the first scan.
  bool Headers() {
    std::array<std::uint8_t, 2> start{};
    if (!in.Take(start) || start[0] != 0xFF || start[1] != kSoi) return false;
    for (;;) {
      const std::uint8_t marker = NextMarker(in);
      if (marker == kSos) break;
      if (marker == kSof2) {
        if (layout || !Frame()) return false;
      } else if (marker >= kApp0 && marker <= kApp15) {
        if (!Application(marker)) return false;
      } else if (!Table(marker)) {
        return false;
      }
    }
    if (!layout) return false;
    layout->colour = Colour();
    return true;
  }

  // Tables, comments and markers without a body, wherever they stand;
  // false for what a decoder refuses there.
  bool Table(std::uint8_t marker) {
    switch (marker) {
      case kDqt:
        return QuantTables();
      case kDht:
        return HuffmanTables();
      case kDri:
        return RestartInterval();
      case kCom:
      case kDnl:
      case kDac:
        return Skip();
      case kTem:
        return true;
      default:
        if (marker >= kApp0 && marker <= kApp15) return Skip();
        return IsRestart(marker);
    }
  }

  JpegColour Colour() const {
    switch (components.size()) {
      case 1:
        return JpegColour::kGrey;
      case 3:
        if (sawJfif) return JpegColour::kYCbCr;
        if (sawAdobe) return adobeTransform == 0 ? JpegColour::kRgb : JpegColour::kYCbCr;
        if (components[0].id == 'R' && components[1].id == 'G' && components[2].id == 'B') {
          return JpegColour::kRgb;
        }
        return JpegColour::kYCbCr;
      default:
        return sawAdobe && adobeTransform != 0 ? JpegColour::kYcck : JpegColour::kCmyk;
    }
  }

  // One scan, its header just after the marker; false for what a decoder
  // refuses.
  bool Scan() {
    std::vector<std::uint8_t> body;
    if (!Body(body) || body.empty()) return false;
    const std::size_t count = body[0];
    if (count < 1 || count > 4 || body.size() != 4 + 2 * count) return false;
    std::vector<Component*> members;
    std::vector<int> dcTable, acTable;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t id = body[1 + 2 * i];
      Component* found = nullptr;
      for (Component& c : components) {
        if (c.id == id && std::find(members.begin(), members.end(), &c) == members.end()) {
          found = &c;
          break;
        }
      }
      if (found == nullptr) return false;
      members.push_back(found);
      dcTable.push_back(body[2 + 2 * i] >> 4);
      acTable.push_back(body[2 + 2 * i] & 0x0F);
    }
    const int first = body[1 + 2 * count];
    const int last = body[2 + 2 * count];
    const int high = body[3 + 2 * count] >> 4;
    const int low = body[3 + 2 * count] & 0x0F;

    const bool dcScan = first == 0;
    bool bad = dcScan ? last != 0 : first > last || last >= 64 || count != 1;
    if (high != 0 && low != high - 1) bad = true;
    if (low > kMaxApproximation) bad = true;
    if (bad) return false;
    if (count > 1) {
      int blocks = 0;
      for (const Component* c : members) blocks += c->h * c->v;
      if (blocks > kMaxBlocksInMcu) return false;
    }
    for (Component* c : members) {
      if (c->quant) continue;
      if (c->quantTable >= 4 || !quantTables[static_cast<std::size_t>(c->quantTable)]) {
        return false;
      }
      c->quant = *quantTables[static_cast<std::size_t>(c->quantTable)];
    }

    if (!dcScan) {
      if (acTable[0] >= 4) return false;
      const std::optional<HuffmanCounts>& defined = acTables[static_cast<std::size_t>(acTable[0])];
      if (!defined) return false;
      const std::optional<HuffmanTable> table = BuildTable(*defined, false);
      if (!table) return false;
      if (members[0]->scale > 1) {
        // Decoded with the rows, each scan where its data lies.
        if (detailScans.size() == kMaxDetailScans) return false;
        DetailScan& detail = detailScans.emplace_back();
        detail.component = static_cast<std::size_t>(members[0] - components.data());
        detail.first = first;
        detail.last = last;
        detail.high = high;
        detail.low = low;
        detail.table = *table;
        detail.restartInterval = restartInterval;
        detail.data = in.Position();
      }
      // Passed over to the next marker that does not belong to the scan.
      do {
        pending = NextMarker(in);
      } while (IsRestart(pending));
      return true;
    }

    std::vector<HuffmanTable> tables;
    if (high == 0) {
      for (const int index : dcTable) {
        if (index >= 4) return false;
        const std::optional<HuffmanCounts>& defined = dcTables[static_cast<std::size_t>(index)];
        if (!defined) return false;
        std::optional<HuffmanTable> table = BuildTable(*defined, true);
        if (!table) return false;
        tables.push_back(*table);
      }
    }
    for (Component* c : members) {
      if (c->dc.empty()) {
        c->dc.assign(static_cast<std::size_t>(c->blocksAcross) * c->blocksDown, 0);
      }
    }
    return DecodeDc(members, tables, high != 0, low);
  }

  // The DC of every block the scan codes: first values (Huffman-coded
  // differences) or one more bit of each (refinement).
  bool DecodeDc(const std::vector<Component*>& members, const std::vector<HuffmanTable>& tables,
                bool refine, int low) {
    ScanStream stream(in, restartInterval);
    BitReader& bits = stream.bits;
    const bool alone = members.size() == 1;
    const std::int64_t across = alone ? members[0]->usedAcross : unitsAcross;
    const std::int64_t down = alone ? members[0]->usedDown : unitsDown;
    const std::int64_t units = across * down;
    std::vector<std::int32_t> predictions(members.size(), 0);
    for (std::int64_t unit = 0; unit < units; ++unit) {
      bool restarted = false;
      const ScanStream::Unit next = stream.Next(restarted);
      if (restarted) std::fill(predictions.begin(), predictions.end(), 0);
      if (next == ScanStream::Unit::kEnd) break;
      if (next == ScanStream::Unit::kKeep) continue;
      const int unitX = static_cast<int>(unit % across);
      const int unitY = static_cast<int>(unit / across);
      for (std::size_t m = 0; m < members.size(); ++m) {
        Component& c = *members[m];
        const int h = alone ? 1 : c.h;
        const int v = alone ? 1 : c.v;
        for (int y = 0; y < v; ++y) {
          for (int x = 0; x < h; ++x) {
            const std::size_t block = static_cast<std::size_t>(unitY * v + y) * c.blocksAcross +
                                      static_cast<std::size_t>(unitX * h + x);
            std::int16_t& value = c.dc[block];
            if (refine) {
              if (bits.Bit() != 0) value = static_cast<std::int16_t>(value | (1 << low));
              continue;
            }
            const int size = bits.Decode(tables[m]);
            int difference = 0;
            if (size != 0) {
              const int raw = bits.Bits(size);
              difference = raw < (1 << (size - 1)) ? raw - (1 << size) + 1 : raw;
            }
            const std::int64_t sum = std::int64_t{predictions[m]} + difference;
            if (sum > INT_MAX || sum < INT_MIN) return false;
            predictions[m] = static_cast<std::int32_t>(sum);
            value = static_cast<std::int16_t>(static_cast<std::uint32_t>(sum) << low);
          }
        }
      }
    }
    pending = bits.marker;
    return true;
  }

  // The scans after the first, to the end of the picture.
  bool Scans() {
    pending = kSos;
    for (;;) {
      const std::uint8_t marker = pending != 0 ? pending : NextMarker(in);
      pending = 0;
      if (marker == kEoi) return true;
      if (marker == kSos) {
        if (!Scan()) return false;
      } else if (marker == kSoi ||
                 (marker >= kSof0 && marker <= kSof15 && marker != kDht && marker != kDac)) {
        return false;  // a second picture
      } else if (!Table(marker)) {
        return false;
      }
    }
  }

  // A component's rows of the eighth-size picture where the decoder shows
  // it from more than its DC: a row of its blocks decoded at a time, every
  // scan of its detail read on to that row.
  struct Widened {
    std::vector<DetailReader*> scans;        // in file order
    std::vector<std::int16_t> coefficients;  // the row of blocks, 64 each in zigzag order
    std::vector<std::uint64_t> nonzero;      // of each block, as DetailReader::Block keeps it
    std::vector<std::uint8_t> pixels;        // its `scale` rows of pixels
    std::size_t stride = 0;
    int blockRow = -1;
  };

  void DecodeBlockRow(const Component& c, Widened& w, int row) const {
    std::fill(w.coefficients.begin(), w.coefficients.end(), 0);
    std::fill(w.nonzero.begin(), w.nonzero.end(), 0);
    if (row < c.usedDown) {
      for (DetailReader* scan : w.scans) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(c.usedAcross); ++x) {
          scan->Block(&w.coefficients[x * 64], w.nonzero[x]);
        }
      }
    }
    for (int x = 0; x < c.blocksAcross; ++x) {
      std::int16_t* block = &w.coefficients[static_cast<std::size_t>(x) * 64];
      if (!c.dc.empty()) block[0] = c.dc[static_cast<std::size_t>(row) * c.blocksAcross + x];
      std::uint8_t* out = &w.pixels[static_cast<std::size_t>(x * c.scale)];
      const std::uint64_t nonzero = w.nonzero[static_cast<std::size_t>(x)];
      if (c.scale == 2) {
        ReducedInverseDct<2>(block, nonzero, *c.quant, out, w.stride);
      } else {
        ReducedInverseDct<4>(block, nonzero, *c.quant, out, w.stride);
      }
    }
  }

  // Row y of a component, widened to the picture by repeating samples as
  // the decoder's scaled decode does.
  void Line(const Component& c, Widened& w, int y, std::vector<std::uint8_t>& line) const {
    if (!c.quant || (c.scale == 1 && c.dc.empty())) {
      std::fill(line.begin(), line.end(), 128);
      return;
    }
    const int across = maxH / (c.h * c.scale);  // pixels of the picture per sample
    const int down = maxV / (c.v * c.scale);
    const int sampleRow = y / down;
    if (c.scale == 1) {
      const std::int16_t* dc = &c.dc[static_cast<std::size_t>(sampleRow) * c.blocksAcross];
      const std::int64_t step = (*c.quant)[0];
      for (std::size_t x = 0; x < line.size(); ++x) {
        const std::int64_t level = (dc[x / static_cast<std::size_t>(across)] * step + 4) >> 3;
        line[x] = Clamp(static_cast<int>(std::clamp<std::int64_t>(level, -1024, 1024)) + 128);
      }
      return;
    }
    const int blockRow = std::min(sampleRow / c.scale, c.blocksDown - 1);
    while (w.blockRow < blockRow) DecodeBlockRow(c, w, ++w.blockRow);
    const std::uint8_t* samples =
        &w.pixels[static_cast<std::size_t>(sampleRow % c.scale) * w.stride];
    for (std::size_t x = 0, repeated = 0; x < line.size(); ++x) {
      line[x] = *samples;
      if (++repeated == static_cast<std::size_t>(across)) {
        repeated = 0;
        ++samples;
      }
    }
  }

  void Rows(const JpegRowSink& sink) const {
    const int width = layout->DcWidth();
    std::vector<std::unique_ptr<DetailReader>> readers;
    std::vector<Widened> widened(components.size());
    for (const DetailScan& scan : detailScans) {
      readers.push_back(std::make_unique<DetailReader>(read, scan));
      widened[scan.component].scans.push_back(readers.back().get());
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
      const Component& c = components[i];
      if (c.scale == 1) continue;
      widened[i].coefficients.resize(static_cast<std::size_t>(c.blocksAcross) * 64);
      widened[i].nonzero.resize(static_cast<std::size_t>(c.blocksAcross));
      widened[i].stride = static_cast<std::size_t>(c.blocksAcross * c.scale);
      widened[i].pixels.resize(widened[i].stride * static_cast<std::size_t>(c.scale));
    }
    std::vector<std::vector<std::uint8_t>> lines(
        components.size(), std::vector<std::uint8_t>(static_cast<std::size_t>(width)));
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    const YccToRgb ycc;
    for (int y = 0; y < layout->DcHeight(); ++y) {
      for (std::size_t i = 0; i < components.size(); ++i) {
        Line(components[i], widened[i], y, lines[i]);
      }
      for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
        std::array<int, 4> s{};
        for (std::size_t i = 0; i < components.size(); ++i) s[i] = lines[i][x];
        std::uint32_t pixel = 0;
        switch (layout->colour) {
          case JpegColour::kGrey:
            pixel = Rgb(s[0], s[0], s[0]);
            break;
          case JpegColour::kRgb:
            pixel = Rgb(s[0], s[1], s[2]);
            break;
          case JpegColour::kYCbCr: {
            const auto [r, g, b] = ycc(s[0], s[1], s[2]);
            pixel = Rgb(r, g, b);
            break;
          }
          case JpegColour::kYcck: {
            const auto [r, g, b] = ycc(s[0], s[1], s[2]);
            s[0] = 255 - r;
            s[1] = 255 - g;
            s[2] = 255 - b;
            [[fallthrough]];
          }
          case JpegColour::kCmyk:
            // Ink as Adobe stores it, inverted: the toolkit shows each
            // colour times black.
            pixel = Rgb(s[3] * s[0] / 255, s[3] * s[1] / 255, s[3] * s[2] / 255);
            break;
        }
        row[static_cast<std::size_t>(x)] = pixel;
      }
      sink(y, row);
    }
  }
};

ProgressiveJpegDcReader::ProgressiveJpegDcReader(ReadBytesAt read)
    : decoder_(std::make_unique<Decoder>(std::move(read))) {
  if (decoder_->Headers()) layout_ = decoder_->layout;
}

ProgressiveJpegDcReader::~ProgressiveJpegDcReader() = default;

bool ProgressiveJpegDcReader::ReadRows(const JpegRowSink& sink) {
  if (!layout_ || !decoder_->Scans()) return false;
  decoder_->Rows(sink);
  layout_.reset();  // the scans are read once
  return true;
}

}  // namespace vimbo
