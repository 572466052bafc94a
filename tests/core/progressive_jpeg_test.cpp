// The eighth-size picture of progressive JPEGs written here block by block:
// every DC value is known, so each pixel is too.
#include "core/progressive_jpeg.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace vimbo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One scan of the script Encode follows. The components are indices into Picture::sampling, not
// the ids written to the file. The defaults make a complete DC scan. A nonzero low holds back that
// many low bits of each value, and a later scan with high = low + 1 brings one of them.
struct Scan {
  std::vector<int> components;
  int first = 0, last = 0;
  int high = 0, low = 0;
};

// A progressive JPEG whose blocks have the given DC values (already divided
// by the DC step); finer detail is left out, its scans carry filler bytes.
struct Picture {
  int width = 16, height = 16;
  std::vector<std::pair<int, int>> sampling = {{1, 1}};
  std::vector<std::uint8_t> ids{};  // 1, 2, 3... when empty
  // Each component's DC values, row by row over its blocks in whole units.
  std::vector<std::vector<int>> dc{};
  // With 8, a DC value of 1 is one grey level, since a block's average is its DC coefficient
  // divided by 8.
  int step = 8;  // the DC step of the quantisation table
  int restartInterval = 0;
  std::vector<Scan> scans{};  // empty: one DC scan of all, then detail
  int adobeTransform = -1;    // -1: no Adobe segment
  bool jfif = false;
  std::uint8_t frameMarker = 0xC2;
  int precision = 8;

  int MaxH() const {
    int m = 1;
    for (const auto& s : sampling) m = std::max(m, s.first);
    return m;
  }
  int MaxV() const {
    int m = 1;
    for (const auto& s : sampling) m = std::max(m, s.second);
    return m;
  }
  // Rounds up to whole units, each 8 * MaxH() pixels wide. For 75 pixels and a largest factor of 2
  // that is (75 + 15) / 16 = 5 units, so a component sampled 2 has 10 blocks across and one
  // sampled 1 has 5.
  int UnitsAcross() const { return (width + 8 * MaxH() - 1) / (8 * MaxH()); }
  int UnitsDown() const { return (height + 8 * MaxV() - 1) / (8 * MaxV()); }
  int BlocksAcross(int c) const { return UnitsAcross() * sampling[c].first; }
  int BlocksDown(int c) const { return UnitsDown() * sampling[c].second; }

  // Fills each component's blocks from a rule of component, x and y.
  template <typename Rule>
  void Fill(Rule rule) {
    // The block counts follow from size and sampling, so those must be set first and Fill run
    // again when the sampling changes; starting from empty lists lets a second call replace the
    // first one's values.
    dc.assign(sampling.size(), {});
    for (std::size_t c = 0; c < sampling.size(); ++c) {
      for (int y = 0; y < BlocksDown(static_cast<int>(c)); ++y) {
        for (int x = 0; x < BlocksAcross(static_cast<int>(c)); ++x) {
          dc[c].push_back(rule(static_cast<int>(c), x, y));
        }
      }
    }
  }
};

// Packs bits into bytes, the highest bit first. The buffer is held by reference and must outlive
// the writer. Bits of an unfinished byte reach it only through Flush, so Encode flushes before it
// writes a marker behind them.
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  void Put(int value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      byte_ = byte_ << 1 | ((value >> i) & 1);
      if (++filled_ == 8) Emit();
    }
  }
  // Pads the last byte with ones, as encoders do.
  void Flush() {
    while (filled_ != 0) Put(1, 1);
  }

 private:
  void Emit() {
    out_.push_back(static_cast<std::uint8_t>(byte_));
    // In coded data 0xFF would start a marker, so a zero byte follows to show that it is data.
    if (byte_ == 0xFF) out_.push_back(0);
    byte_ = filled_ = 0;
  }
  Bytes& out_;
  int byte_ = 0;
  int filled_ = 0;
};

void Segment(Bytes& out, std::uint8_t marker, const Bytes& body) {
  out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>((body.size() + 2) >> 8),
                         static_cast<std::uint8_t>(body.size() + 2)});
  out.insert(out.end(), body.begin(), body.end());
}

// DC table 0: the sizes 0 to 11 as four-bit codes.
Bytes DcTable() {
  // The first byte gives class 0 (DC) and table 0, then come 16 counts by code length and the
  // symbols. Codes of one length count up from zero, so each size is its own code: size 5 is 0101,
  // and Encode writes it with Put(size, 4).
  Bytes body{0x00};
  for (int length = 1; length <= 16; ++length) body.push_back(length == 4 ? 12 : 0);
  for (std::uint8_t s = 0; s < 12; ++s) body.push_back(s);
  return body;
}

// Class 1 (AC), table 0, with a single one-bit code for symbol 0. The detail scans name this table
// in their headers, so it has to be defined even though their data is filler.
Bytes AcTable() {
  Bytes body{0x10, 1};
  body.resize(17, 0);
  body.push_back(0);
  return body;
}

// Writes the segments in file order, then the scans. p.dc must hold a value for each block of each
// component in whole units, as Fill leaves it, because the scans index it without a check.
Bytes Encode(const Picture& p) {
  Bytes out{0xFF, 0xD8};
  if (p.jfif) {
    Segment(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  }
  if (p.adobeTransform >= 0) {
    Segment(
        out, 0xEE,
        {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, static_cast<std::uint8_t>(p.adobeTransform)});
  }
  Bytes quant{0x00};
  quant.resize(65, 1);
  quant[1] = static_cast<std::uint8_t>(p.step);
  Segment(out, 0xDB, quant);
  Bytes frame{static_cast<std::uint8_t>(p.precision), static_cast<std::uint8_t>(p.height >> 8),
              static_cast<std::uint8_t>(p.height),    static_cast<std::uint8_t>(p.width >> 8),
              static_cast<std::uint8_t>(p.width),     static_cast<std::uint8_t>(p.sampling.size())};
  for (std::size_t c = 0; c < p.sampling.size(); ++c) {
    frame.push_back(p.ids.empty() ? static_cast<std::uint8_t>(c + 1) : p.ids[c]);
    frame.push_back(static_cast<std::uint8_t>(p.sampling[c].first << 4 | p.sampling[c].second));
    frame.push_back(0);
  }
  Segment(out, p.frameMarker, frame);
  Segment(out, 0xC4, DcTable());
  Segment(out, 0xC4, AcTable());
  if (p.restartInterval != 0) {
    Segment(out, 0xDD,
            {static_cast<std::uint8_t>(p.restartInterval >> 8),
             static_cast<std::uint8_t>(p.restartInterval)});
  }

  std::vector<Scan> scans = p.scans;
  if (scans.empty()) {
    Scan all;
    for (std::size_t c = 0; c < p.sampling.size(); ++c)
      all.components.push_back(static_cast<int>(c));
    scans.push_back(all);
    for (std::size_t c = 0; c < p.sampling.size(); ++c)
      scans.push_back({{static_cast<int>(c)}, 1, 63});
  }
  for (const Scan& scan : scans) {
    Bytes header{static_cast<std::uint8_t>(scan.components.size())};
    for (const int c : scan.components)
      header.insert(header.end(), {static_cast<std::uint8_t>(c + 1), 0x00});
    header.insert(header.end(),
                  {static_cast<std::uint8_t>(scan.first), static_cast<std::uint8_t>(scan.last),
                   static_cast<std::uint8_t>(scan.high << 4 | scan.low)});
    if (!p.ids.empty()) {
      for (std::size_t i = 0; i < scan.components.size(); ++i) {
        header[1 + 2 * i] = p.ids[static_cast<std::size_t>(scan.components[i])];
      }
    }
    Segment(out, 0xDA, header);
    if (scan.first != 0) {
      // Filler where the detail would be: stuffed bytes and restart
      // markers, all passed over.
      out.insert(out.end(), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0xFF, 0x00, 0xFF, 0xD1, 0x56});
      continue;
    }
    BitWriter bits(out);
    const bool alone = scan.components.size() == 1;
    const int c0 = scan.components[0];
    // A scan of one component has single blocks as units and leaves out blocks that only pad the
    // picture to whole units. At 75 by 53 with sampling 2x2, component 0 has (53 * 2 + 15) / 16 =
    // 7 rows of blocks in its own scan, but 8 in a shared one.
    const int across = alone ? (p.width * p.sampling[c0].first + 8 * p.MaxH() - 1) / (8 * p.MaxH())
                             : p.UnitsAcross();
    const int down = alone ? (p.height * p.sampling[c0].second + 8 * p.MaxV() - 1) / (8 * p.MaxV())
                           : p.UnitsDown();
    std::vector<int> predictions(scan.components.size(), 0);
    int restarts = 0;
    for (int unit = 0; unit < across * down; ++unit) {
      // A restart marker must start on a byte boundary, hence the flush, and a decoder counts DC
      // differences from 0 again after it, so the predictions are cleared too. The markers run
      // from 0xD0 to 0xD7 and then repeat. No marker precedes the first unit.
      if (p.restartInterval != 0 && unit != 0 && unit % p.restartInterval == 0) {
        bits.Flush();
        out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(0xD0 + (restarts++ & 7))});
        std::fill(predictions.begin(), predictions.end(), 0);
      }
      for (std::size_t m = 0; m < scan.components.size(); ++m) {
        const int c = scan.components[m];
        const int h = alone ? 1 : p.sampling[c].first, v = alone ? 1 : p.sampling[c].second;
        for (int y = 0; y < v; ++y) {
          for (int x = 0; x < h; ++x) {
            // Units run row by row. With 5 units across and h = v = 2, unit 6 is column 1 of row 1
            // and covers block columns 2 and 3 in block rows 2 and 3.
            const int bx = unit % across * h + x, by = unit / across * v + y;
            const int value = p.dc[c][by * p.BlocksAcross(c) + bx];
            // A refinement sends one plain bit per block, with no Huffman code and no prediction.
            if (scan.high != 0) {
              bits.Put((value >> scan.low) & 1, 1);
              continue;
            }
            const int shifted = value >> scan.low;
            const int diff = shifted - predictions[m];
            predictions[m] = shifted;
            // The size is the bit count of the difference, and a negative one is sent as diff +
            // 2^size - 1. For -5 the size is 3 and the bits are -5 + 7 = 2, or 010. A difference
            // of 0 is its size alone. The table ends at size 11, so differences must stay within
            // 2047.
            const int size = std::bit_width(static_cast<unsigned>(std::abs(diff)));
            bits.Put(size, 4);
            if (size != 0) bits.Put(diff >= 0 ? diff : diff + (1 << size) - 1, size);
          }
        }
      }
    }
    bits.Flush();
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

ReadBytesAt ReaderOf(const Bytes& bytes) { return ReadBytesOf(bytes); }

// What one decoding gave. Without a layout the sizes are 0 and pixels is empty, so At may be
// called only once layout is known to be true.
struct Decoded {
  bool layout = false;
  bool whole = false;
  int width = 0, height = 0;
  JpegColour colour = JpegColour::kGrey;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Stops at once when the reader has no layout. Otherwise it gathers the rows and checks on the way
// that they arrive from the top down, with none skipped between them and each as wide as the
// layout says.
Decoded Decode(const Bytes& bytes) {
  const ReadBytesAt read = ReaderOf(bytes);
  ProgressiveJpegDcReader reader(read);
  Decoded d;
  if (!reader.Layout()) return d;
  d.layout = true;
  d.width = reader.Layout()->DcWidth();
  d.height = reader.Layout()->DcHeight();
  d.colour = reader.Layout()->colour;
  d.pixels.assign(static_cast<std::size_t>(d.width * d.height), 0);
  int next = 0;
  d.whole = reader.ReadRows([&](int y, std::span<const std::uint32_t> row) {
    EXPECT_EQ(y, next++);
    EXPECT_EQ(row.size(), static_cast<std::size_t>(d.width));
    std::copy(row.begin(), row.end(), d.pixels.begin() + y * d.width);
  });
  return d;
}

std::uint32_t Grey(int level) {
  const auto v = static_cast<std::uint32_t>(std::clamp(level, 0, 255));
  return 0xFF000000u | v << 16 | v << 8 | v;
}

std::uint32_t Rgb(int r, int g, int b) {
  return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

// Levels over the whole range and past it, different in every block.
int Level(int c, int x, int y) { return (x * 37 + y * 23 + c * 50) % 300 - 150; }

TEST(ProgressiveJpegDc, EachBlockIsItsAverage) {
  Picture p{.width = 37, .height = 21};  // sides no multiple of a block
  p.Fill(Level);
  const Decoded d = Decode(Encode(p));
  ASSERT_TRUE(d.whole);
  EXPECT_EQ(d.colour, JpegColour::kGrey);
  ASSERT_EQ(d.width, 5);
  ASSERT_EQ(d.height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(d.At(x, y), Grey(Level(0, x, y) + 128)) << x << "," << y;
  }
  // The step scales the value, rounded half up as a decoder rounds:
  // 21 / 8 is 3, -21 / 8 is -3.
  Picture stepped{.width = 8, .height = 8, .dc = {{7}}, .step = 3};
  EXPECT_EQ(Decode(Encode(stepped)).At(0, 0), Grey(128 + 3));
  Picture negative{.width = 8, .height = 8, .dc = {{-7}}, .step = 3};
  EXPECT_EQ(Decode(Encode(negative)).At(0, 0), Grey(128 - 3));
}

TEST(ProgressiveJpegDc, EveryScanScriptGivesTheSamePicture) {
  // Red at full size, green and blue at half: plain RGB shows each
  // component's blocks as they are.
  Picture p{.width = 75, .height = 53, .sampling = {{2, 2}, {1, 1}, {1, 1}}, .adobeTransform = 0};
  p.Fill(Level);
  const auto expected = [&p](int x, int y) {
    const auto level = [&](int c, int bx, int by) {
      return std::clamp(p.dc[c][by * p.BlocksAcross(c) + bx] + 128, 0, 255);
    };
    return Rgb(level(0, x, y), level(1, x / 2, y / 2), level(2, x / 2, y / 2));
  };
  // Sends each value without its low three bits and then one bit at a time, with detail scans
  // between. For -150 the first scan carries -150 >> 3 = -19, and the bits 0, 1, 0 restore it: -19
  // * 8 + 2 = -150.
  const std::vector<Scan> refined = {{{0, 1, 2}, 0, 0, 0, 3}, {{0}, 1, 63},
                                     {{0, 1, 2}, 0, 0, 3, 2}, {{1}, 1, 63},
                                     {{0, 1, 2}, 0, 0, 2, 1}, {{0, 1, 2}, 0, 0, 1, 0}};
  const std::vector<Scan> apart = {{{2}, 0, 0, 0, 1}, {{0}, 0, 0},       {{0}, 1, 63},
                                   {{1}, 0, 0, 0, 2}, {{1}, 0, 0, 2, 1}, {{2}, 0, 0, 1, 0},
                                   {{1}, 0, 0, 1, 0}};
  const struct {
    const char* name;
    std::vector<Scan> scans;
    int restartInterval;
  } cases[] = {
      {"one scan", {}, 0},
      {"restarts", {}, 3},
      {"a restart every unit", {}, 1},
      {"refined three times", refined, 0},
      {"refined, restarts", refined, 2},
      {"components apart", apart, 0},
      {"components apart, restarts", apart, 5},
  };
  for (const auto& c : cases) {
    Picture script = p;
    script.scans = c.scans;
    script.restartInterval = c.restartInterval;
    const Decoded d = Decode(Encode(script));
    ASSERT_TRUE(d.whole) << c.name;
    ASSERT_EQ(d.width, 10);
    ASSERT_EQ(d.height, 7);
    EXPECT_EQ(d.colour, JpegColour::kRgb);
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        ASSERT_EQ(d.At(x, y), expected(x, y)) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(ProgressiveJpegDc, ColoursAsTheDecoderChoosesThem) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> ids;
    int adobeTransform;
    bool jfif;
    std::vector<int> levels;  // each component's value, + 128 as decoded
    JpegColour colour;
    std::uint32_t pixel;
  };
  // These are Y = 76, Cb = 85, Cr = 255, close to pure red: R = 76 + 1.402 * 127 = 254, and green
  // and blue come out at 0. Read as RGB the same values are (76, 85, 255), so the pixel shows
  // which reading was taken.
  const std::vector<int> red{76 - 128, 85 - 128, 255 - 128};
  // In the ink cases each colour is multiplied by black / 255. Black at 255 leaves 255, 128, 0
  // alone; black at 128 gives 128, 64, 0. YCCK turns its first three into (254, 0, 0), then
  // inverts them to (1, 255, 255).
  const std::vector<Case> cases = {
      {"YCbCr", {}, -1, false, red, JpegColour::kYCbCr, Rgb(254, 0, 0)},
      {"JFIF over Adobe RGB", {}, 0, true, red, JpegColour::kYCbCr, Rgb(254, 0, 0)},
      {"Adobe RGB", {}, 0, false, red, JpegColour::kRgb, Rgb(76, 85, 255)},
      {"Adobe YCbCr", {}, 1, false, red, JpegColour::kYCbCr, Rgb(254, 0, 0)},
      {"RGB by its ids", {'R', 'G', 'B'}, -1, false, red, JpegColour::kRgb, Rgb(76, 85, 255)},
      // Inverted ink as Adobe stores it: each colour times black.
      {"CMYK", {}, -1, false, {127, 0, -128, 127}, JpegColour::kCmyk, Rgb(255, 128, 0)},
      {"Adobe CMYK", {}, 0, false, {127, 0, -128, 0}, JpegColour::kCmyk, Rgb(128, 64, 0)},
      {"YCCK",
       {},
       2,
       false,
       {76 - 128, 85 - 128, 255 - 128, 127},
       JpegColour::kYcck,
       Rgb(1, 255, 255)},
  };
  for (const Case& c : cases) {
    Picture p{.width = 8,
              .height = 8,
              .sampling = std::vector<std::pair<int, int>>(c.levels.size(), {1, 1}),
              .ids = c.ids,
              .adobeTransform = c.adobeTransform,
              .jfif = c.jfif};
    p.Fill([&c](int component, int, int) { return c.levels[static_cast<std::size_t>(component)]; });
    const Decoded d = Decode(Encode(p));
    ASSERT_TRUE(d.whole) << c.name;
    EXPECT_EQ(d.colour, c.colour) << c.name;
    EXPECT_EQ(d.At(0, 0), c.pixel) << c.name;
  }
}

// Returns the index of the marker's 0xFF byte, counting matches from 0, or -1. nth goes down only
// on a match, as && evaluates it last. Scanning raw bytes works because Encode stuffs each 0xFF in
// coded data; the filler does hold 0xD0 and 0xD1 markers, but after the DC scan.
int Find(const Bytes& bytes, std::uint8_t marker, int nth = 0) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == marker && nth-- == 0) return static_cast<int>(i);
  }
  return -1;
}

TEST(ProgressiveJpegDc, DamagedDataKeepsWhatCameBefore) {
  Picture p{.width = 64, .height = 64, .sampling = {{1, 1}}};
  p.Fill([](int, int x, int y) { return x * 10 + y - 40; });
  const Bytes whole = Encode(p);
  const int scan = Find(whole, 0xDA);
  const int detail = Find(whole, 0xDA, 1);

  // Cut inside the DC scan: the blocks it reached, mid grey after them.
  const Decoded cut = Decode(Bytes(whole.begin(), whole.begin() + (scan + detail) / 2));
  ASSERT_TRUE(cut.whole);
  EXPECT_EQ(cut.At(0, 0), Grey(128 - 40));
  EXPECT_EQ(cut.At(7, 7), Grey(128));
  // Cut after the DC scan: the whole picture.
  const Decoded late = Decode(Bytes(whole.begin(), whole.begin() + detail));
  ASSERT_TRUE(late.whole);
  EXPECT_EQ(late.At(7, 7), Grey(128 + 70 + 7 - 40));

  // With a restart every row of blocks, a garbled row spoils only itself
  // and the rows after it start afresh at their restart marker.
  p.restartInterval = 8;
  // Each row is 8 blocks, so 0xD0 precedes row 1, 0xD1 row 2 and 0xD2 row 3. The bytes between the
  // last two are row 2, and their replacement 0x5A cannot form a marker.
  const Bytes restarts = Encode(p);
  const int rst2 = Find(restarts, 0xD1);
  const int rst3 = Find(restarts, 0xD2);
  Bytes garbled = restarts;
  for (int i = rst2 + 2; i < rst3; ++i) garbled[i] = 0x5A;
  // A marker gone: the rows before and after it still decode.
  Bytes missing = restarts;
  missing.erase(missing.begin() + rst3, missing.begin() + rst3 + 2);
  for (const Bytes& damaged : {garbled, missing}) {
    const Decoded d = Decode(damaged);
    ASSERT_TRUE(d.whole);
    for (int y : {0, 1, 4, 7}) {  // the third row is lost without its marker
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(d.At(x, y), Grey(128 + x * 10 + y - 40)) << x << "," << y;
    }
  }
  // Cut right after the restart marker: the rows after it are grey.
  const Decoded atMarker = Decode(Bytes(restarts.begin(), restarts.begin() + rst3 + 2));
  ASSERT_TRUE(atMarker.whole);
  EXPECT_EQ(atMarker.At(3, 2), Grey(128 + 30 + 2 - 40));
  EXPECT_EQ(atMarker.At(3, 5), Grey(128));
}

TEST(ProgressiveJpegDc, KeepsTheReaderItIsGiven) {
  // A read function made for the call alone is gone when the rows are
  // read; comments larger than the reader's buffer after the first scan
  // make it read the file again then.
  Picture p{.width = 24, .height = 16};
  p.Fill(Level);
  Bytes bytes = Encode(p);
  Bytes comment;
  for (int i = 0; i < 2; ++i) Segment(comment, 0xFE, Bytes(60000, 'x'));
  bytes.insert(bytes.begin() + Find(bytes, 0xDA, 1), comment.begin(), comment.end());
  ProgressiveJpegDcReader reader(ReadBytesOf(bytes));
  ASSERT_TRUE(reader.Layout());
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(reader.ReadRows([&pixels](int, std::span<const std::uint32_t> row) {
    pixels.insert(pixels.end(), row.begin(), row.end());
  }));
  EXPECT_EQ(pixels, Decode(bytes).pixels);
  EXPECT_EQ(pixels.at(4), Grey(Level(0, 1, 1) + 128));  // the second row's second block
}

TEST(ProgressiveJpegDc, RefusesWhatADecoderRefusesOrOthersDecode) {
  Picture p{.width = 16, .height = 16, .sampling = {{1, 1}, {1, 1}, {1, 1}}};
  p.Fill(Level);
  const Bytes good = Encode(p);
  const auto with = [&p](auto change) {
    Picture q = p;
    change(q);
    return Encode(q);
  };
  const struct {
    const char* name;
    Bytes bytes;
  } noLayout[] = {
      {"baseline", with([](Picture& q) { q.frameMarker = 0xC0; })},
      {"arithmetic coding", with([](Picture& q) { q.frameMarker = 0xCA; })},
      {"12 bits", with([](Picture& q) { q.precision = 12; })},
      {"two components", with([](Picture& q) {
         q.sampling = {{1, 1}, {1, 1}};
         q.Fill(Level);
       })},
      {"sampling of no whole ratio", with([](Picture& q) {
         q.sampling = {{3, 1}, {2, 1}, {1, 1}};
         q.Fill(Level);
       })},
      {"height left to a later marker", with([](Picture& q) { q.height = 0; })},
      {"no start of image", Bytes{0x00, 0x00, 0xFF, 0xC2}},
      {"header only", Bytes(good.begin(), good.begin() + 40)},
  };
  for (const auto& c : noLayout) EXPECT_FALSE(Decode(c.bytes).layout) << c.name;

  const int detail = Find(good, 0xDA, 1);
  Bytes badBand = good;
  badBand.at(static_cast<std::size_t>(detail) + 7) = 0;  // a band of detail that starts at the DC
  Bytes noTable = good;
  noTable.at(static_cast<std::size_t>(detail) + 6) = 0x02;  // an AC table never defined
  Bytes secondFrame = good;
  const Bytes frame(good.begin() + Find(good, 0xC2), good.begin() + Find(good, 0xC4));
  secondFrame.insert(secondFrame.begin() + detail, frame.begin(), frame.end());
  // Detail the eighth shows (chroma at half resolution) in more scans
  // than the reader follows at once.
  Picture manyScans = p;
  manyScans.sampling = {{2, 2}, {1, 1}, {1, 1}};
  manyScans.Fill(Level);
  manyScans.scans = {{{0, 1, 2}}};
  manyScans.scans.resize(66, {{1}, 1, 63});
  const struct {
    const char* name;
    Bytes bytes;
  } refused[] = {
      {"bad band", badBand},
      {"undefined table", noTable},
      {"second frame", secondFrame},
      {"65 scans of detail", Encode(manyScans)},
  };
  for (const auto& c : refused) {
    const Decoded d = Decode(c.bytes);
    EXPECT_TRUE(d.layout) << c.name;
    EXPECT_FALSE(d.whole) << c.name;
  }
}

}  // namespace
}  // namespace vimbo
