/*
 * Checks HoldsFileList, which decides whether a block of bytes is a drop header followed by a list
 * of names that ends within the block. Helpers build a header and append names in wide or narrow
 * form, and a table pairs such blocks with the expected answer.
 */
#include "core/file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vimbo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A header whose names start at offset names, UTF-16 when wide.
Bytes Header(std::uint32_t names, bool wide) {
  // The first four bytes hold the offset of the names, low byte first, and byte 16 tells wide from
  // narrow; the rest stays zero.
  Bytes b(kDropFilesHeaderSize, 0);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(names >> (8 * i));
  b[16] = wide ? 1 : 0;
  return b;
}

// Appends each character low byte first, so U+5199 becomes 99 51. The header comes in by value and
// goes out extended.
Bytes Wide(Bytes b, std::u16string names) {
  for (char16_t c : names) {
    b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return b;
}

Bytes Narrow(Bytes b, std::string names) {
  b.insert(b.end(), names.begin(), names.end());
  return b;
}

struct FileListCase {
  const char* what;
  Bytes bytes;
  bool holds;
};

class FileListTest : public testing::TestWithParam<FileListCase> {};

TEST_P(FileListTest, AcceptsOnlyAListEndedInsideTheBytes) {
  const Bytes& b = GetParam().bytes;
  EXPECT_EQ(HoldsFileList(b.data(), b.size()), GetParam().holds) << GetParam().what;
}

// The length 20 is given because a string built from the bare literal would stop at the first NUL,
// after 8 characters.
const std::u16string kTwoNames{u"C:\\a.gif\0C:\\写真.jpg\0\0", 20};

INSTANTIATE_TEST_SUITE_P(
    Table, FileListTest,
    testing::Values(
        FileListCase{"two wide names", Wide(Header(20, true), kTwoNames), true},
        FileListCase{"narrow names", Narrow(Header(20, false), {"C:\\a.gif\0b.bmp\0\0", 16}), true},
        FileListCase{"an empty list", Wide(Header(20, true), {u"\0", 1}), true},
        FileListCase{"names after a gap", Wide(Header(24, true), {u"\0\0a\0\0", 5}), true},
        // Wide names need not be aligned: a character may start at an odd
        // offset, and a NUL byte inside a character ends nothing.
        FileListCase{"odd offset",
                     Narrow(Header(21, true), {"\x01"
                                               "a\0\0\x01\0\0\0\0",
                                               9}),
                     true},
        FileListCase{"no bytes", {}, false},
        FileListCase{"a short header", Bytes(kDropFilesHeaderSize - 1, 0), false},
        FileListCase{"only the header", Header(20, true), false},
        FileListCase{"names inside the header", Wide(Header(8, true), {u"\0\0", 2}), false},
        FileListCase{"names past the end", Wide(Header(4096, true), kTwoNames), false},
        FileListCase{"a list without its ending", Wide(Header(20, true), {u"C:\\a.gif\0", 9}),
                     false},
        FileListCase{"no ending NUL at all", Narrow(Header(20, false), "C:\\a.gif"), false},
        // Half a character at the end is no ending.
        FileListCase{"half a character", Narrow(Header(20, true), {"a\0\0\0\0", 5}), false},
        FileListCase{"wide names read narrow", Wide(Header(20, false), {u"ab\0\0", 4}), true}));

// The size claims 100 bytes, so a check of the size alone would go on to read through the null
// pointer.
TEST(FileListTest, NullBytesHoldNothing) { EXPECT_FALSE(HoldsFileList(nullptr, 100)); }

}  // namespace
}  // namespace vimbo
