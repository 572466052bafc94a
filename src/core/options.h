// The program's two stored options and the copy buffer's first text, named
// once for the window and for vimbo-tags.
#pragma once

namespace vimbo {

// Settings-store keys: the colour copy form and the image path prefix.
inline constexpr char16_t kColorModeKey[] = u"ColorMode";
inline constexpr char16_t kIMGModeKey[] = u"IMGMode";
// What an option reads as when nothing is stored.
inline constexpr char16_t kOptionDefault[] = u"0";

// The copy buffer's text before anything was ever written into it.
inline constexpr char16_t kFreshCopyBuffer[] = u"Text1\r\n";

}  // namespace vimbo
