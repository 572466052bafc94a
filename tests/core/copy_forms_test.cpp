/*
 * Checks that WrapColorCode puts a colour code into the form its mode text picks, and gives no
 * value for a mode text it does not know.
 */
#include "core/copy_forms.h"

#include <gtest/gtest.h>

namespace vimbo {
namespace {

TEST(CopyForms, FourFormsExactly) {
  struct Case {
    Text mode;
    Text code;
    Text copy;
    // Checked apart from the text: the code's 7 characters and 2 quotation marks make 9, and
    // "color=" adds 6 for 15.
    std::size_t length;
  };
  const Case cases[] = {
      {u"0", u"#808080", u"\"#808080\"", 9},
      {u"1", u"#808080", u"color=\"#808080\"", 15},
      {u"2", u"#808080", u"bgcolor=\"#808080\"", 17},
      {u"3", u"#808080", u"<font color=\"#808080\">", 22},
      {u"0", u"#0A8080", u"\"#0A8080\"", 9},
      {u"3", u"#FFFFFF", u"<font color=\"#FFFFFF\">", 22},
  };
  for (const Case& c : cases) {
    const std::optional<Text> copy = WrapColorCode(c.mode, c.code);
    ASSERT_TRUE(copy.has_value()) << ToUtf8(c.mode);
    EXPECT_EQ(*copy, c.copy);
    EXPECT_EQ(copy->size(), c.length);
  }
}

TEST(CopyForms, OnlyExactModeTextsHaveAForm) {
  // Modes are compared as text, so spellings that a number parser would read as 1 or 0 must fail
  // too.
  const Text others[] = {u"4", u"", u"01", u"1 ", u" 1", u"1.0", u"-0", u"１", u"00"};
  for (const Text& mode : others) {
    EXPECT_FALSE(WrapColorCode(mode, u"#808080").has_value()) << '[' << ToUtf8(mode) << ']';
  }
}

}  // namespace
}  // namespace vimbo
