#include "core/progressive_jpeg.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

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
// A decoder's limits: sides, blocks in one interleaved unit, the step of
// the last successive approximation.
constexpr int kMaxSide = 65500;
constexpr int kMaxBlocksInMcu = 10;
constexpr int kMaxApproximation = 13;

bool IsRestart(std::uint8_t marker) { return marker >= kRst0 && marker <= kRst7; }

// Reads the file front to back through a buffer of its own; jumps forward
// over what it need not read.
class Cursor {
 public:
  explicit Cursor(const ReadBytesAt& read) : read_(read), buffer_(kBufferBytes) {}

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

// The table ready for decoding canonical codes.
struct HuffmanTable {
  std::array<std::int32_t, 18> maxCode{};  // -1 where no code has the length
  std::array<std::int32_t, 17> offset{};   // code + offset is the symbol's index
  std::array<std::uint8_t, 256> symbols{};
};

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

  int Bit() {
    if (left_ == 0) Load();
    --left_;
    return (byte_ >> left_) & 1;
  }

  int Bits(int n) {
    int value = 0;
    for (int i = 0; i < n; ++i) value = value << 1 | Bit();
    return value;
  }

  int Decode(const HuffmanTable& table) {
    std::int32_t code = Bit();
    int length = 1;
    while (code > table.maxCode[static_cast<std::size_t>(length)]) {
      code = code << 1 | Bit();
      ++length;
    }
    if (length > 16) return 0;  // a bad code reads as 0, as decoders do
    const std::int32_t index = code + table.offset[static_cast<std::size_t>(length)];
    return index >= 0 && index < 256 ? table.symbols[static_cast<std::size_t>(index)] : 0;
  }

  // Drops the bits left of the current byte (at a restart).
  void DropBits() { left_ = 0; }

  // A new scan's data starts.
  void Start() {
    marker = 0;
    ranShort = false;
    left_ = 0;
  }

  std::uint8_t marker = 0;  // the marker that ended the data, 0 while none has
  bool ranShort = false;

 private:
  void Load() {
    left_ = 8;
    if (marker == 0) {
      std::uint8_t code = 0;
      if (!in_.Byte(code)) {
        marker = kEoi;
      } else if (code != 0xFF) {
        byte_ = code;
        return;
      } else {
        do {
          if (!in_.Byte(code)) code = kEoi;
        } while (code == 0xFF);
        if (code == 0) {
          byte_ = 0xFF;
          return;
        }
        marker = code;
      }
    }
    ranShort = true;
    byte_ = 0;
  }

  Cursor& in_;
  int byte_ = 0;
  int left_ = 0;
};

struct Component {
  std::uint8_t id = 0;
  int h = 1;
  int v = 1;
  int quantTable = 0;
  std::optional<int> dcStep;  // the DC step of its table, taken at its first scan
  int blocksAcross = 0;       // whole units of blocks, as interleaved scans code them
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

}  // namespace

struct ProgressiveJpegDcReader::Decoder {
  explicit Decoder(const ReadBytesAt& read) : in(read), bits(in) {}

  Cursor in;
  BitReader bits;
  std::optional<ProgressiveJpegLayout> layout;
  std::vector<Component> components;
  int maxH = 1;
  int maxV = 1;
  int unitsAcross = 0;  // interleaved units of blocks
  int unitsDown = 0;
  std::array<std::optional<std::uint16_t>, 4> dcSteps;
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
      std::uint16_t first = 1;
      if (count > 0) first = static_cast<std::uint16_t>(wide ? Be16(&body[at]) : body[at]);
      dcSteps[static_cast<std::size_t>(index)] = first;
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
      if (c->dcStep) continue;
      if (c->quantTable >= 4 || !dcSteps[static_cast<std::size_t>(c->quantTable)]) return false;
      c->dcStep = *dcSteps[static_cast<std::size_t>(c->quantTable)];
    }

    if (!dcScan) {
      if (acTable[0] >= 4) return false;
      const std::optional<HuffmanCounts>& defined = acTables[static_cast<std::size_t>(acTable[0])];
      if (!defined || !BuildTable(*defined, false)) return false;
      // Finer detail: passed over to the next marker that does not belong
      // to the scan.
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
    bits.Start();
    const bool alone = members.size() == 1;
    const std::int64_t across = alone ? members[0]->usedAcross : unitsAcross;
    const std::int64_t down = alone ? members[0]->usedDown : unitsDown;
    const std::int64_t units = across * down;
    std::vector<std::int32_t> predictions(members.size(), 0);
    int nextRestart = 0;
    std::int64_t toGo = restartInterval;
    for (std::int64_t unit = 0; unit < units; ++unit) {
      if (restartInterval != 0) {
        if (toGo == 0) {
          Restart(nextRestart);
          nextRestart = (nextRestart + 1) & 7;
          std::fill(predictions.begin(), predictions.end(), 0);
          toGo = restartInterval;
        }
        --toGo;
      }
      if (bits.ranShort) {
        // Nothing more comes before the marker that ended the data: the
        // blocks keep their values up to the next restart, or to the end
        // when the marker is no restart marker.
        if (restartInterval == 0 || !IsRestart(bits.marker)) break;
        unit += toGo;
        toGo = 0;
        continue;
      }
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

  // Past the restart marker that should come next; a missing or
  // misnumbered one is resynchronised as decoders do.
  void Restart(int expected) {
    bits.DropBits();
    if (bits.marker == 0) bits.marker = NextMarker(in);
    if (bits.marker == kRst0 + expected) {
      bits.marker = 0;
    } else {
      for (;;) {
        const std::uint8_t marker = bits.marker;
        const auto restart = [](int n) { return static_cast<std::uint8_t>(kRst0 + (n & 7)); };
        if (marker < kSof0) {
          bits.marker = NextMarker(in);  // not a marker at all: passed over
        } else if (!IsRestart(marker) || marker == restart(expected + 1) ||
                   marker == restart(expected + 2)) {
          break;  // left for what comes after: the data between is missing
        } else if (marker == restart(expected - 1) || marker == restart(expected - 2)) {
          bits.marker = NextMarker(in);  // an earlier one: look further
        } else {
          bits.marker = 0;  // taken for the expected one
          break;
        }
      }
    }
    if (bits.marker == 0) bits.ranShort = false;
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

  std::uint8_t Sample(const Component& c, int x, int y) const {
    if (c.dc.empty() || !c.dcStep) return 128;
    const std::size_t block = static_cast<std::size_t>(y * c.v / maxV) * c.blocksAcross +
                              static_cast<std::size_t>(x * c.h / maxH);
    const std::int64_t level = (std::int64_t{c.dc[block]} * *c.dcStep + 4) >> 3;
    return Clamp(static_cast<int>(std::clamp<std::int64_t>(level, -1024, 1024)) + 128);
  }

  void Rows(const JpegRowSink& sink) const {
    const int width = layout->DcWidth();
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    const YccToRgb ycc;
    for (int y = 0; y < layout->DcHeight(); ++y) {
      for (int x = 0; x < width; ++x) {
        std::array<int, 4> s{};
        for (std::size_t i = 0; i < components.size(); ++i) s[i] = Sample(components[i], x, y);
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

ProgressiveJpegDcReader::ProgressiveJpegDcReader(const ReadBytesAt& read)
    : decoder_(std::make_unique<Decoder>(read)) {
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
