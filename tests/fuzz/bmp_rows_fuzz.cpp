// Bitmap headers and rows from arbitrary bytes, shrunk onto a small canvas
// as the preview does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/bmp_rows.h"
#include "core/picture_shrink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vimbo::ReadBytesAt read = vimbo::ReadBytesOf({data, size});
  const std::optional<vimbo::BmpLayout> layout = vimbo::ReadBmpLayout(read);
  if (!layout) return 0;
  // The program refuses pictures over 50 megapixels before reading rows;
  // a smaller bound keeps each run short.
  if (static_cast<std::int64_t>(layout->width) * layout->height > 1 << 18) return 0;
  vimbo::ShrinkingCanvas canvas(layout->width, layout->height, 7, 5);
  const int rows =
      vimbo::ReadBmpRows(*layout, read, [&](int y, std::span<const std::uint32_t> row) {
        if (y < 0 || y >= layout->height || row.size() != static_cast<std::size_t>(layout->width)) {
          std::abort();
        }
        canvas.AddRow(y, row);
      });
  if (rows < 0 || rows > layout->height) std::abort();
  volatile std::uint32_t sink = canvas.Pixels()[0];
  (void)sink;
  return 0;
}
