/*
 * Checks that ArgumentsAfterProgramName cuts the program name off a whole command line and returns
 * the rest as it stands. One parameterized test runs over a table of command lines and the
 * remainder expected of each.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace vimbo {
namespace {

struct CommandLineCase {
  const char16_t* commandLine;
  const char16_t* arguments;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, KeepsEverythingAfterTheProgramName) {
  EXPECT_EQ(ArgumentsAfterProgramName(GetParam().commandLine), GetParam().arguments);
}

// A quoted program name ends at its closing quotation mark, so blanks inside it do not split it
// and an argument may follow with no blank between. Blanks and tabs before the arguments are
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    testing::Values(CommandLineCase{u"vimbo-color.exe", u""},
                    CommandLineCase{u"\"C:\\Program Files\\Vimbo\\vimbo-color.exe\"", u""},
                    CommandLineCase{u"vimbo-color.exe C:\\WEB\\INDEX.HTM", u"C:\\WEB\\INDEX.HTM"},
                    CommandLineCase{u"\"C:\\Program Files\\v.exe\" c:\\notes.txt",
                                    u"c:\\notes.txt"},
                    // Quotation marks and trailing blanks stay: the suffix
                    // test then matches nothing.
                    CommandLineCase{u"v.exe \"c:\\my notes.txt\"", u"\"c:\\my notes.txt\""},
                    CommandLineCase{u"v.exe c:\\notes.txt ", u"c:\\notes.txt "},
                    CommandLineCase{u"v.exe \t  ab", u"ab"},
                    CommandLineCase{u"\"v.exe\"c:\\a.txt", u"c:\\a.txt"},
                    CommandLineCase{u"v.exe c:\\写真\\ﾒﾓ.txt", u"c:\\写真\\ﾒﾓ.txt"}));

}  // namespace
}  // namespace vimbo
