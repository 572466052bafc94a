// Progressive JPEGs from arbitrary bytes: the DC scans decoded and shrunk
// onto a small canvas as the preview does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/picture_shrink.h"
#include "core/progressive_jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vimbo::ReadBytesAt read = vimbo::ReadBytesOf({data, size});
  vimbo::ProgressiveJpegDcReader reader(read);
  if (!reader.Layout()) return 0;
  const vimbo::ProgressiveJpegLayout layout = *reader.Layout();
  // The program refuses pictures over 50 megapixels before reading scans;
  // a smaller bound keeps each run short.
  if (static_cast<std::int64_t>(layout.width) * layout.height > 1 << 22) return 0;
  vimbo::ShrinkingCanvas canvas(layout.DcWidth(), layout.DcHeight(), 7, 5);
  int next = 0;
  const bool whole = reader.ReadRows([&](int y, std::span<const std::uint32_t> row) {
    if (y != next++ || row.size() != static_cast<std::size_t>(layout.DcWidth())) std::abort();
    canvas.AddRow(y, row);
  });
  if (whole && next != layout.DcHeight()) std::abort();
  if (!whole && next != 0) std::abort();
  volatile std::uint32_t sink = canvas.Pixels()[0];
  (void)sink;
  return 0;
}
