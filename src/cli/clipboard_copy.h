// vimbo-tags --copy: puts a text on the desktop's clipboard, where it stays
// after the command has ended. On X11 the desktop program's own clipboard
// keeper serves it (vimbo-color --keep-clipboard, taking the clipboard at
// the moment of the copy); on Wayland wl-copy does, a server of the
// clipboard that stays until another program copies.
#pragma once

#include <string>

namespace vimbo::cli {

// Puts the UTF-8 text on the clipboard and returns once it is there; gives
// an empty text then, or why it could not (no display, no keeper, ...).
std::string CopyToClipboard(const std::string& utf8);

}  // namespace vimbo::cli
