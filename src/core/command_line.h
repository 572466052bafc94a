// The argument text of a Windows command line.
#pragma once

#include "core/text.h"

namespace vimbo {

// What follows the program's name in a command line as GetCommandLineW
// gives it: the name ends at its closing quotation mark when it starts with
// one, else at the first blank or tab; the blanks after it are skipped. The
// rest stays exactly as it is, quotation marks and trailing blanks included.
Text ArgumentsAfterProgramName(TextView commandLine);

}  // namespace vimbo
