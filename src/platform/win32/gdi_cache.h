// The fonts and brushes the window paints with, made once per font and
// colour and freed with the cache (which, owning them, cannot be copied).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/windows_api.h"

namespace vimbo::win32 {

class GdiCache {
 public:
  // The font at dpi dots per inch; an empty face is the platform's default
  // font.
  HFONT FontFor(const Font& font, int dpi);
  HBRUSH BrushFor(ColorValue color);
  // Frees the brushes of every colour but those still shown.
  void ReleaseBrushesBut(const std::vector<ColorValue>& inUse);

 private:
  std::map<std::wstring, GdiObject<HFONT>> fonts_;
  std::map<COLORREF, GdiObject<HBRUSH>> brushes_;
};

}  // namespace vimbo::win32
