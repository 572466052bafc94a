// vimbo-tags' colour options: a colour from its arguments, the style-sheet
// forms and the contrast report.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/css_color.h"

namespace vimbo::cli {

// Bad arguments, in the words shown to the user.
struct ColourArgumentError {
  std::string message;
};

// The colour after args[at] (the option option): three components R G B,
// 0 to 255 each, or one code ("#0a8080", "0A8080", "#0a8"). Moves at to
// the last argument taken.
Rgb TakeColour(const std::vector<std::string>& args, std::size_t& at, const std::string& option);

// The colour code that one argument spells, for option.
Rgb ColourCode(const std::string& text, const std::string& option);

// Throws unless form is one of the style-sheet forms.
void CheckCssForm(const std::string& form);

// The colour in the form, as one line ended by LF.
std::string CssLine(const std::string& form, const Rgb& color);

// The contrast of fg on bg and its verdicts, a line each, ended by LF.
std::string ContrastReport(const Rgb& fg, const Rgb& bg);

}  // namespace vimbo::cli
