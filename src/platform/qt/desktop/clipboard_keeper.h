// On X11 the clipboard's text lives in the program that copied it: when that
// program ends and no clipboard manager has taken a copy, the text is gone.
// So at exit the program hands its last copied text to a small keeper — the
// program itself, started again with a hidden argument in a session of its
// own — that owns the clipboard with that text until another program takes
// the clipboard, and then ends, the way command-line clipboard tools do.
// The keeper takes the clipboard over only from the program's own window
// (or from nobody, once the program has ended), at the server time at which
// the program took it: when the user has copied in another program in the
// meantime, however slowly the keeper started or wherever it was stopped,
// that copy stays, and the keeper never holds up the display.
#pragma once

#include <QString>

class QMimeData;

namespace vimbo::qt {

// The hidden argument that starts the program as the clipboard keeper, and
// the environment variable that must come with it, so that a document that
// happens to bear the argument's name is never taken for the request.
inline constexpr char kClipboardKeeperArgument[] = "--keep-clipboard";
inline constexpr char kClipboardKeeperVariable[] = "VIMBO_CLIPBOARD_KEEPER";

// Whether the program was started as the keeper.
bool StartedAsClipboardKeeper(int argc, char** argv);

// Puts the text on the clipboard; gives the data that now stands for it.
const QMimeData* PutOnClipboard(const QString& text);

// Whether the clipboard still holds the data this program put there. Asks
// the X server who owns the clipboard rather than trusting Qt's own notion
// alone: Qt misses the loss when another program empties the clipboard
// before filling it, as this program itself does.
bool ClipboardHolds(const QMimeData* mine);

// The keeper: reads the text from standard input, takes the clipboard with
// it and runs until another program takes the clipboard. Gives the exit
// status.
int RunClipboardKeeper();

// At the program's exit, with the application still alive: when the
// clipboard still holds mine (whose text is text), starts a keeper with the
// text and waits until the keeper has taken the clipboard over. Nothing
// happens off X11, whose other platforms keep the clipboard by themselves,
// or when another program has taken the clipboard. The text passes through
// a private temporary file in folder.
void HandClipboardToKeeper(const QMimeData* mine, const QString& text, const QString& folder);

}  // namespace vimbo::qt
