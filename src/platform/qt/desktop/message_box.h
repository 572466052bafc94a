// Message boxes in the platform's style codes: the low digit picks the
// buttons (0 OK, 1 OK and Cancel, ...), the next the icon (16 stop, 32
// question, 48 warning, 64 information), the third the default button, and
// 4096 keeps the box in front of every window.
#pragma once

#include <QMessageBox>

class QCoreApplication;
class QTranslator;

#include "core/text.h"

namespace vimbo::qt {

// Titles the box with the application title and gives it the text, icon
// and buttons of the style, in the platform's order (OK before Cancel)
// whatever the desktop's usual order.
void SetUpMessageBox(QMessageBox& box, const Text& text, int style);

// The platform's code of the button that closed the box: 1 OK, 2 Cancel,
// 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
int MessageBoxAnswer(const QMessageBox& box, int style);

// Qt's own texts (the standard buttons' "OK", "キャンセル") in the user's
// language, as the platform's message boxes have them; the program's own
// texts are not translated. Gives the translator installed, or nothing when
// Qt has no translation for the language.
QTranslator* InstallQtTranslation(QCoreApplication& app);

}  // namespace vimbo::qt
