/*
 * Looks fonts and brushes up in maps and creates a GDI object only on a miss. The maps own the
 * handles and callers merely borrow them, so no caller may delete one. Fonts stay until the cache
 * goes, while brushes can be dropped earlier, which ends the life of handles handed out before.
 */
#include "platform/win32/gdi_cache.h"

#include <algorithm>
#include <cmath>

namespace vimbo::win32 {

HFONT GdiCache::FontFor(const Font& font, int dpi) {
  std::wstring key = Wide(font.face) + L"|" + std::to_wstring(font.points) + L"|" +
                     std::to_wstring(font.bold) + std::to_wstring(font.italic) + L"|" +
                     std::to_wstring(font.charset);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
  HFONT handle = nullptr;
  if (font.face.empty()) {
    // The platform's default font: the one the system uses for messages.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      handle = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    // Freeing a stock object does nothing, so it may sit in the cache too.
    if (handle == nullptr) handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  } else {
    // A negative height asks for the character height without internal leading, as point sizes
    // mean: 9 points at 96 dpi give -12.
    handle = CreateFontW(-static_cast<int>(std::lround(font.points * dpi / 72.0)), 0, 0, 0,
                         font.bold ? FW_BOLD : FW_NORMAL, font.italic, FALSE, FALSE,
                         static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(font.face).c_str());
  }
  fonts_.emplace(key, GdiObject<HFONT>(handle));
  return handle;
}

HBRUSH GdiCache::BrushFor(ColorValue color) {
  const COLORREF ref = ToColorRef(color);
  // Keyed by the converted colour, so values that convert alike share one brush.
  if (auto it = brushes_.find(ref); it != brushes_.end()) return it->second.get();
  HBRUSH brush = CreateSolidBrush(ref);
  brushes_.emplace(ref, GdiObject<HBRUSH>(brush));
  return brush;
}

void GdiCache::ReleaseBrushesBut(const std::vector<ColorValue>& inUse) {
  std::vector<COLORREF> kept;
  for (ColorValue color : inUse) kept.push_back(ToColorRef(color));
  // Erasing an entry deletes its brush, so it must no longer be selected or in use; an empty list
  // frees them all.
  std::erase_if(brushes_, [&](const auto& entry) {
    return std::find(kept.begin(), kept.end(), entry.first) == kept.end();
  });
}

}  // namespace vimbo::win32
