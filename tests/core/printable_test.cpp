#include "core/printable.h"

#include <gtest/gtest.h>

namespace vimbo {
namespace {

TEST(PrintableName, ControlCharactersAndStrayBytesBecomeVisible) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"my pic & 写真.gif", "my pic & 写真.gif"},
      {"two\nlines.gif", "two\\nlines.gif"},
      {"cr\r tab\t.jpg", "cr\\r tab\\t.jpg"},
      {"\x1b[31mred.bmp", "\\x1B[31mred.bmp"},
      {std::string("nul\0.gif", 8), "nul\\x00.gif"},
      {"del\x7f.gif", "del\\x7F.gif"},
      {"c1\xc2\x9b.gif", "c1\\u009B.gif"},  // the 8-bit CSI, as UTF-8
      {"latin1 \xe9t\xe9.gif", "latin1 \\xE9t\\xE9.gif"},
      {"\x9b"
       "2J",
       "\\x9B2J"},                          // a raw 8-bit CSI
      {"cut \xe5\x86", "cut \\xE5\\x86"},   // a sequence cut short
      {"\xc0\xaf", "\\xC0\\xAF"},           // an overlong slash
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a UTF-16 surrogate
      {"back\\slash", "back\\\\slash"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableName(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace vimbo
