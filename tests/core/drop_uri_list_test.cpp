#include "core/drop_uri_list.h"

#include <gtest/gtest.h>

#include <string>

namespace vimbo {
namespace {

TEST(DropUriList, LocalFilesInTheirOrder) {
  struct Case {
    std::string list;
    std::vector<Text> files;
  };
  const Case cases[] = {
      {"file:///pics/a.gif\r\nfile:///pics/b.jpg\r\n", {u"/pics/a.gif", u"/pics/b.jpg"}},
      // Remote addresses among local files are passed over; the local
      // files keep their order.
      {"https://example.com/x.gif\r\nfile:///pics/a.gif\r\nsftp://host/b.gif\r\n"
       "file:///pics/c.gif",
       {u"/pics/a.gif", u"/pics/c.gif"}},
      {"file://localhost/pics/a%20b.gif\r\nFILE://LocalHost/c.gif\r\nfile:/d.bmp",
       {u"/pics/a b.gif", u"/c.gif", u"/d.bmp"}},
      // Lines end in CR LF or LF alone; blanks around an entry and
      // comments are no entries.
      {"# from the file manager\nfile:///a.gif\n\n  file:///b.gif  \r\n", {u"/a.gif", u"/b.gif"}},
      {"file:///%E5%86%99%E7%9C%9F/%EF%BD%B6%EF%BE%85%20%23%25%26'$()%22.bmp",
       {u"/写真/ｶﾅ #%&'$()\".bmp"}},
      {"file:///%e5%86%99.gif", {u"/写.gif"}},
      // A fragment or query is no part of the name.
      {"file:///a.gif#frag\nfile:///b.gif?x=1", {u"/a.gif", u"/b.gif"}},
      // A stray "%" stays as it stands.
      {"file:///100%.gif\nfile:///a%4.gif\nfile:///end%", {u"/100%.gif", u"/a%4.gif", u"/end%"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalFilesOfUriList(c.list), c.files) << c.list;
}

TEST(DropUriList, NoLocalFileGivesNothing) {
  const std::string lists[] = {
      "",
      "\r\n\r\n",
      "https://example.com/a.gif\r\nsftp://host/b.gif",
      "/pics/a.gif",                  // a bare path is no address
      "file://otherhost/pics/a.gif",  // another machine's file
      "file://localhost",             // no path
      "file:pics/a.gif",              // relative
      "file:///a%00.gif",             // a NUL cannot be in a name
      "file:///%FF%FE.gif",           // not UTF-8
      "file:///%C0%AF.gif",           // overlong form
      "mailto:someone@example.com",
      std::string("file:///a\0.gif", 14),  // a raw NUL too
      "file",
      ":",
      "file:",
      "file://",
  };
  for (const std::string& list : lists) {
    EXPECT_TRUE(LocalFilesOfUriList(list).empty()) << list;
  }
}

}  // namespace
}  // namespace vimbo
