#include "platform/win32/gdi_cache.h"

#include <algorithm>
#include <cmath>

namespace vimbo::win32 {

HFONT GdiCache::FontFor(const Font& font, int dpi) {
  if (font.face.empty()) {
    return DefaultFont(font.points > 0 ? static_cast<int>(std::lround(font.points * dpi / 72.0))
                                       : DefaultFontPixels(dpi));
  }
  std::wstring key = Wide(font.face) + L"|" + std::to_wstring(font.points) + L"|" +
                     std::to_wstring(font.bold) + std::to_wstring(font.italic) + L"|" +
                     std::to_wstring(font.charset);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
  HFONT handle =
      CreateFontW(-static_cast<int>(std::lround(font.points * dpi / 72.0)), 0, 0, 0,
                  font.bold ? FW_BOLD : FW_NORMAL, font.italic, FALSE, FALSE,
                  static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(font.face).c_str());
  fonts_.emplace(key, GdiObject<HFONT>(handle));
  return handle;
}

int GdiCache::DefaultFontPixels(int dpi) {
  constexpr double kPoints = 8;
  return static_cast<int>(std::lround(kPoints * dpi / 72.0));
}

HFONT GdiCache::DefaultFont(int pixels) {
  // An empty face cannot be a font's own face, so the key cannot collide.
  const std::wstring key = L"|" + std::to_wstring(pixels);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
  HFONT handle = nullptr;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    LOGFONTW face = metrics.lfMessageFont;
    face.lfHeight = -pixels;
    face.lfWidth = 0;
    handle = CreateFontIndirectW(&face);
  }
  // Freeing a stock object does nothing, so it may sit in the cache too.
  if (handle == nullptr) handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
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
