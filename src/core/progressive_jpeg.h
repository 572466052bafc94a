// The eighth-size picture of a progressive JPEG from its DC scans alone.
//
// A progressive JPEG stores every block's average (its DC coefficient) in
// scans of its own, before or between the scans of finer detail; those
// averages are the picture at an eighth of its size. Decoding only them
// keeps one 16-bit value per block and component, where a full decoder
// keeps all 64 coefficients of every block for the whole picture. The
// other scans are passed over without decoding them, but for components
// stored at half or a quarter of the picture's resolution on both axes
// (4:2:0 chroma): the decoder's eighth shows those at 2 or 4 pixels a block
// side, from their lowest frequencies too. Their detail is decoded one row
// of blocks at a time, every scan of it read side by side, so only that
// row's coefficients are held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/bmp_rows.h"

namespace vimbo {

// How the components make colours, as a decoder chooses it from the
// number of components and the JFIF and Adobe segments.
enum class JpegColour { kGrey, kYCbCr, kRgb, kCmyk, kYcck };

struct ProgressiveJpegLayout {
  int width = 0;  // as stored
  int height = 0;
  JpegColour colour = JpegColour::kYCbCr;
  int components = 0;

  // The eighth-size picture that ReadRows gives.
  int DcWidth() const { return (width + 7) / 8; }
  int DcHeight() const { return (height + 7) / 8; }
};

// Called once per row of the eighth-size picture, from the top; pixels are
// opaque 0xAARRGGBB.
using JpegRowSink = std::function<void(int y, std::span<const std::uint32_t> pixels)>;

class ProgressiveJpegDcReader {
 public:
  // Reads the headers up to the first scan. The layout is empty for
  // anything but an 8-bit progressive Huffman-coded JPEG of 1, 3 or 4
  // components with whole sampling ratios, and for headers that a
  // decoder refuses.
  // The reader is kept (a copy of it) for ReadRows.
  explicit ProgressiveJpegDcReader(ReadBytesAt read);
  ~ProgressiveJpegDcReader();
  ProgressiveJpegDcReader(const ProgressiveJpegDcReader&) = delete;
  ProgressiveJpegDcReader& operator=(const ProgressiveJpegDcReader&) = delete;

  const std::optional<ProgressiveJpegLayout>& Layout() const { return layout_; }

  // Decodes the DC of every scan to the end of the picture and gives the
  // rows of the eighth-size picture to the sink. As a full decode, it
  // takes a damaged or cut scan as far as its data goes: blocks it never
  // reached keep the value of the scans before (mid grey when none), and a
  // missing restart marker is resynchronised. False, and no row given,
  // when the file holds something a decoder refuses (a broken table or
  // scan header, a second frame), or more scans of detail to decode than
  // this reader follows at once; the caller then decodes it in full.
  bool ReadRows(const JpegRowSink& sink);

 private:
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  std::optional<ProgressiveJpegLayout> layout_;
};

}  // namespace vimbo
