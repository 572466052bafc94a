// Names as they may be shown in a terminal message.
#pragma once

#include <string>
#include <string_view>

namespace vimbo {

// The bytes of a name (UTF-8 as a rule) with every control character and
// every byte that is not UTF-8 written as a visible escape: \n, \r, \t,
// \xHH for the others and for stray bytes, \u0085 for the C1 controls, and
// the backslash itself as \\. Other characters stay as they are.
std::string PrintableName(std::string_view name);

}  // namespace vimbo
