// Previews decoded off the window's thread: the latest request wins, and a
// slow decode leaves the event loop running.
#include "platform/qt/desktop/preview_worker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vimbo::qt {
namespace {

// Decodes into a picture whose width tells which path it was; the path
// "slow" waits until the test lets it go.
class FakeDecoder {
 public:
  // Runs on the thread the worker decodes on while the test calls the two methods below from its
  // own, so the flags are guarded by mutex_ and the call count is atomic.
  QImage Decode(const QString& path, QSize size) {
    ++calls_;
    if (path == "slow") {
      std::unique_lock lock(mutex_);
      slowStarted_ = true;
      started_.notify_all();
      // The wait gives up mutex_ while it sleeps, so ReleaseSlow can take it. Neither flag is ever
      // reset: a "slow" decode that starts after the release goes straight through.
      released_.wait(lock, [this] { return release_; });
    }
    if (path == "unreadable") return QImage();
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(path == "slow" ? Qt::red : Qt::blue);
    return picture;
  }
  void WaitUntilSlowStarted() {
    std::unique_lock lock(mutex_);
    started_.wait(lock, [this] { return slowStarted_; });
  }
  void ReleaseSlow() {
    const std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }
  int Calls() const { return calls_; }

 private:
  std::atomic<int> calls_{0};
  std::mutex mutex_;
  std::condition_variable started_, released_;
  bool slowStarted_ = false;
  bool release_ = false;
};

class Worker : public ::testing::Test {
 protected:
  Worker()
      : worker_([this](const QString& path, QSize size) { return decoder_.Decode(path, size); },
                nullptr) {
    // No receiver is named, so the lambda runs on the thread that emits Decoded. shown_ has no
    // lock and relies on that being the test's thread.
    QObject::connect(&worker_, &PreviewWorker::Decoded,
                     [this](const QImage& picture) { shown_.push_back(picture); });
  }

  // Runs the event loop until n pictures were shown (or 5 s passed).
  void WaitForShown(std::size_t n) {
    QElapsedTimer timer;
    timer.start();
    // A timeout is not reported here, so the tests check the size of shown_ afterwards.
    while (shown_.size() < n && timer.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }

  // Lets queued deliveries of finished decodes arrive.
  void Settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  // Declared before worker_ and so destroyed after it, because the worker's callback reaches into
  // it.
  FakeDecoder decoder_;
  PreviewWorker worker_;
  std::vector<QImage> shown_;
};

TEST_F(Worker, ANewerRequestSupersedesASlowOlderOne) {
  worker_.Show("slow", {30, 20});
  // Without this wait the second request could arrive before the first decode had begun, and
  // nothing would be superseded midway.
  decoder_.WaitUntilSlowStarted();
  worker_.Show("fast", {40, 20});
  // The slow decode is still held at this point, so the newer one has to finish without waiting
  // for it.
  WaitForShown(1);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].width(), 40);
  // The older decode ends later and is thrown away.
  decoder_.ReleaseSlow();
  Settle();
  // processEvents returns once nothing is pending, so one Settle may end before the released
  // decode does. The sleep gives it time and the second Settle takes a late delivery.
  QThread::msleep(50);
  Settle();
  EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(Worker, ASlowDecodeLeavesTheEventLoopRunning) {
  worker_.Show("slow", {30, 20});
  decoder_.WaitUntilSlowStarted();
  bool timerRan = false;
  QTimer::singleShot(0, [&timerRan] { timerRan = true; });
  QElapsedTimer timer;
  timer.start();
  while (!timerRan && timer.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_TRUE(timerRan);
  EXPECT_TRUE(shown_.empty());
  decoder_.ReleaseSlow();
  WaitForShown(1);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].pixel(0, 0), qRgb(255, 0, 0));
}

TEST_F(Worker, EveryRequestDecodesAgainEvenForTheSamePathAndSize) {
  worker_.Show("a.bmp", {30, 20});
  WaitForShown(1);
  worker_.Show("a.bmp", {30, 20});
  WaitForShown(2);
  EXPECT_EQ(decoder_.Calls(), 2);
  EXPECT_EQ(shown_.size(), 2u);
}

TEST_F(Worker, ClearDropsWhatIsInFlightAndUnreadableFilesShowNothing) {
  worker_.Show("slow", {30, 20});
  decoder_.WaitUntilSlowStarted();
  worker_.Clear();
  decoder_.ReleaseSlow();
  Settle();
  QThread::msleep(50);
  Settle();
  EXPECT_TRUE(shown_.empty());
  worker_.Show("unreadable", {30, 20});
  // A failed decode is still delivered, as a null picture, so shown_ grows by one.
  WaitForShown(1);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(shown_[0].isNull());
}

TEST(PreviewWorkerLifetime, AWorkerGoneBeforeItsDecodeEndsIsNotCalled) {
  FakeDecoder decoder;
  auto* worker = new PreviewWorker(
      [&decoder](const QString& path, QSize size) { return decoder.Decode(path, size); }, nullptr);
  bool shown = false;
  QObject::connect(worker, &PreviewWorker::Decoded, [&shown](const QImage&) { shown = true; });
  worker->Show("slow", {30, 20});
  decoder.WaitUntilSlowStarted();
  // The release comes from another thread because the delete below can block this one; the 100 ms
  // let the destructor start while the decode is still held.
  std::thread release([&decoder] {
    QThread::msleep(100);
    decoder.ReleaseSlow();
  });
  delete worker;  // waits briefly for the decode in flight
  // The thread uses decoder by reference and must end before decoder goes out of scope.
  release.join();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace vimbo::qt
