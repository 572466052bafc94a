// The platform's LoadPictureFile while a measured handler runs: the
// handler's own files come from what was measured for it, any other file
// and every file outside the handler is measured when asked for.
#include "measure/measure_first.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vimbo {
namespace {

TEST(MeasureFirst, TheHandlerReadsTheSizesMeasuredForIt) {
  std::atomic<int> calls{0};
  std::mutex mutex;
  std::condition_variable answered;
  bool measured = false;
  MeasureFirst first(
      [&](const Text& path) -> std::optional<PictureSize> {
        ++calls;
        if (path.ends_with(u".txt")) return std::nullopt;
        return PictureSize{static_cast<float>(path.size()), 15};
      },
      [&] {
        const std::lock_guard lock(mutex);
        measured = true;
        answered.notify_all();
      });
  EXPECT_FALSE(first.LoadPicture(Text()));
  EXPECT_EQ(calls, 0);

  int callsBefore = -1;
  std::optional<PictureSize> own, unreadable, other;
  int callsAfter = -1;
  bool ran = false;
  first.Run({u"/a.gif", u"/notes.txt"}, [&] {
    ran = true;
    callsBefore = calls;
    own = first.LoadPicture(u"/a.gif");
    unreadable = first.LoadPicture(u"/notes.txt");
    callsAfter = calls;
    other = first.LoadPicture(u"/other.gif");
  });
  if (!ran) {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return measured; });
    lock.unlock();
    EXPECT_TRUE(first.Turns().Finish());
  }
  ASSERT_TRUE(ran);
  EXPECT_EQ(callsBefore, 2);
  EXPECT_EQ(own, (PictureSize{6, 15}));
  EXPECT_FALSE(unreadable);
  EXPECT_EQ(callsAfter, 2);  // answered from the measuring
  EXPECT_EQ(other, (PictureSize{10, 15}));
  EXPECT_EQ(calls, 3);

  // Outside the handler, a file is measured when asked for.
  EXPECT_EQ(first.LoadPicture(u"/a.gif"), (PictureSize{6, 15}));
  EXPECT_EQ(calls, 4);
}

}  // namespace
}  // namespace vimbo
