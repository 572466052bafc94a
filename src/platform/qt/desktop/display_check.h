// Whether the window can be shown at all, asked before the application
// object is made: without a display, Qt's own start would abort the program
// with a hint about reinstalling it.
#pragma once

#include <string>

namespace vimbo::qt {

// Empty when a display of the windowing platform that Qt will use (its
// -platform and -display arguments, QT_QPA_PLATFORM, the session type, X11
// by default) can be reached; otherwise one line, in Japanese and English,
// saying what is missing and how to run the program.
std::string MissingDisplay(int argc, char** argv);

}  // namespace vimbo::qt
