// The two options, stored per user in the INI file
// $XDG_CONFIG_HOME/Vimbo/Vimbo.ini (~/.config/Vimbo/Vimbo.ini by default),
// section "VimboColor".
#pragma once

#include "core/text.h"

namespace vimbo {

class QtSettingsStore {
 public:
  // The stored text, or defaultText when nothing is stored or the file
  // cannot be read or parsed. The file is read anew at every call, so a
  // value changed by another program takes effect at the next read.
  Text Read(const Text& key, const Text& defaultText);

  // Stores the text. The file is replaced atomically: a write that fails
  // leaves the file as it was, the other option included, and nothing is
  // reported.
  void Write(const Text& key, const Text& text);
};

}  // namespace vimbo
