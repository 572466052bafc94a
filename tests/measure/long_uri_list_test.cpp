#include "measure/long_uri_list.h"

#include <gtest/gtest.h>

#include <string>

#include "core/drop_uri_list.h"

namespace vimbo {
namespace {

// A long list is read in pieces cut at line ends: every way a line may end
// or be long must give the files of a reading in one piece.
TEST(LongUriList, ALongListReadInPiecesGivesTheFilesInOneOrder) {
  std::string list;
  for (int i = 0; i < 6000; ++i) {
    list += "file:///pictures/p" + std::to_string(i) + "%20x.jpg";
    switch (i % 7) {
      case 0:
        list += "\r\n";
        break;
      case 1:
        list += "\n# a comment\n";
        break;
      case 2:
        list += "\n\nhttp://remote/p.jpg\n";
        break;
      case 3:
        // Now and then a line longer than a piece.
        list += i % 2000 == 3 ? "\n" + std::string(70000, 'a') + "\n" : "\n";
        break;
      default:
        list += "\n";
    }
  }
  for (const std::string& tail : {std::string(), std::string("file:///last.gif")}) {
    const std::string whole = list + tail;
    const std::vector<Text> expected = LocalFilesOfUriList(whole);
    ASSERT_GT(expected.size(), 6000u - 1);
    EXPECT_EQ(LocalFilesOfLongUriList(whole), expected);
    EXPECT_EQ(LocalFilesOfLongUriList(whole.substr(0, 100000)),
              LocalFilesOfUriList(whole.substr(0, 100000)));
  }
}

}  // namespace
}  // namespace vimbo
