/*
 * Turns command-line words into a colour and formats a colour, or a pair of them, as text for
 * output. TakeColour chooses between three decimal components and a single code, then leaves the
 * parsing to Component or ColourCode. Bad input leaves as a thrown ColourArgumentError whose
 * message quotes the offending text through Quoted.
 */
#include "cli/colour_commands.h"

#include "core/printable.h"

namespace vimbo::cli {
namespace {

std::string Quoted(const std::string& text) { return "'" + vimbo::PrintableName(text) + "'"; }

bool IsComponentText(const std::string& value) {
  return !value.empty() && value.size() <= 3 &&
         value.find_first_not_of("0123456789") == std::string::npos;
}

int Component(const std::string& value) {
  // The text test comes first, so std::stoi sees one to three digits and can neither throw nor
  // overflow; "256" passes that test and is refused by the range.
  if (!IsComponentText(value) || std::stoi(value) > 255) {
    throw ColourArgumentError{"a colour component must be a whole number from 0 to 255, not " +
                              Quoted(value)};
  }
  return std::stoi(value);
}

}  // namespace

Rgb ColourCode(const std::string& text, const std::string& option) {
  if (const std::optional<Rgb> color = ParseColorCode(text)) return *color;
  throw ColourArgumentError{option + " takes a colour code such as #0a8080, 0A8080 or #0a8, not " +
                            Quoted(text)};
}

Rgb TakeColour(const std::vector<std::string>& args, std::size_t& at, const std::string& option) {
  if (at + 1 >= args.size()) {
    throw ColourArgumentError{option + " needs a colour: R G B or a code such as #0a8080"};
  }
  const std::string& first = args[at + 1];
  // Decimal components come three together; anything else is one code
  // (so "--code 808080" is grey, and "--code 123" alone is #112233).
  const bool components =
      IsComponentText(first) &&
      (first.size() < 3 || (at + 2 < args.size() && IsComponentText(args[at + 2])));
  // With "123 45" and nothing after it, the second number settles on components, so this throws
  // instead of reading 123 as a code.
  if (components) {
    if (at + 3 >= args.size()) throw ColourArgumentError{option + " needs three components R G B"};
    const Rgb color{Component(args[at + 1]), Component(args[at + 2]), Component(args[at + 3])};
    // Reached only when all three components were valid; a throw above leaves at unchanged.
    at += 3;
    return color;
  }
  ++at;
  return ColourCode(first, option);
}

void CheckCssForm(const std::string& form) {
  if (IsCssForm(form)) return;
  // The form is already refused here; this only picks the message that explains the name after
  // "var=".
  if (form.rfind("var=", 0) == 0) {
    throw ColourArgumentError{
        "--css var=NAME needs a CSS name (letters, digits, - and _, not "
        "starting with a digit), not " +
        Quoted(form.substr(4))};
  }
  throw ColourArgumentError{
      "--css must be hex, short, bare, rgb, rgb-legacy, hsl or var=NAME, "
      "not " +
      Quoted(form)};
}

std::string CssLine(const std::string& form, const Rgb& color) {
  return CssColor(form, color) + "\n";
}

std::string ContrastReport(const Rgb& fg, const Rgb& bg) {
  const ContrastVerdict verdict = JudgeContrast(fg, bg);
  const auto line = [](const char* level, bool pass) {
    return std::string(level) + (pass ? "pass" : "fail") + "\n";
  };
  // The labels are padded to one width so the verdicts line up. Their thresholds are plain text,
  // while the verdicts come from JudgeContrast, so both must change together.
  return "contrast " + RatioText(verdict.ratio) + ":1\n" +
         line("AA normal text (4.5):  ", verdict.aaNormal) +
         line("AA large text (3):     ", verdict.aaLarge) +
         line("AAA normal text (7):   ", verdict.aaaNormal) +
         line("AAA large text (4.5):  ", verdict.aaaLarge);
}

}  // namespace vimbo::cli
