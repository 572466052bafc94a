// The fonts and brushes the window paints with, made once per font and
// colour and freed with the cache (which, owning them, cannot be copied).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/windows_api.h"
#include "ui/controls.h"

namespace vimbo::win32 {

class GdiCache {
 public:
  // The font at dpi dots per inch; an empty face is the platform's default
  // control font, at 8 points unless the font gives a size.
  HFONT FontFor(const Font& font, int dpi);
  // The platform's default control font at that height in pixels: the face
  // of the desktop's message font (whose own size, 9 points on a Japanese
  // desktop, is too large for the narrow value boxes).
  HFONT DefaultFont(int pixels);
  // The default control font's height at dpi dots per inch: 8 points, 11
  // pixels at 96.
  static int DefaultFontPixels(int dpi);
  HBRUSH BrushFor(ColorValue color);
  // Frees the brushes of every colour but those still shown.
  void ReleaseBrushesBut(const std::vector<ColorValue>& inUse);

 private:
  std::map<std::wstring, GdiObject<HFONT>> fonts_;
  std::map<COLORREF, GdiObject<HBRUSH>> brushes_;
};

}  // namespace vimbo::win32
