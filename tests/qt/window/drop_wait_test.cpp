// The window while a drop's files are measured, with the real widgets on
// Qt's offscreen platform: a file that never answers is passed over and the
// window goes on answering; input given meanwhile runs after the drop, in
// order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <condition_variable>
#include <mutex>

#include "platform/qt/desktop/color_window.h"
#include "platform/qt/desktop/form_widgets.h"
#include "platform/qt/desktop/qt_platform.h"
#include "platform/qt/services/qt_text.h"
#include "ui/frmColor.h"

namespace vimbo::qt {
namespace {

using namespace std::chrono_literals;

// Pictures by name: "/slow/…" never answers until the test ends, as a file
// on a mount that hangs; every other picture is 640 by 480 pixels.
class Pictures {
 public:
  ~Pictures() {
    {
      std::lock_guard lock(gate_->mutex);
      gate_->open = true;
    }
    gate_->opened.notify_all();
  }
  MeasurePictureFn Measure() {
    // The gate outlives this object: a worker left waiting on it wakes later.
    return [gate = gate_](const Text& path) -> std::optional<PictureSize> {
      if (path.starts_with(u"/slow/")) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->open; });
        return std::nullopt;
      }
      return PictureSize{640 * 15.0f, 480 * 15.0f};
    };
  }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

class DropWaitTest : public ::testing::Test {
 protected:
  DropWaitTest() : platform({}), form(platform) {
    platform.SetMeasure(pictures.Measure());
    platform.Delivery().SetTimeLimit(1s);
    window = std::make_unique<ColorWindow>(form, platform);
    form.Show();
    form.EnterImageMode();
    window->Sync();
    list = window->findChild<DropListBox*>();
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [this] {
      const QString text = QGuiApplication::clipboard()->text();
      if (!text.isEmpty()) copies.push_back(FromQString(text));
    });
  }
  ~DropWaitTest() override {
    QObject::disconnect(QGuiApplication::clipboard(), nullptr, nullptr, nullptr);
  }

  void Drop(const QStringList& files) {
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    QMimeData mime;
    mime.setUrls(urls);
    // Qt delivers a drop to the widget that took the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
  }

  // Runs the event loop until the drops are measured and handled.
  bool WaitUntilIdle() {
    QElapsedTimer timer;
    timer.start();
    while (platform.Delivery().Busy() && timer.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !platform.Delivery().Busy();
  }

  static Text Line(const Text& name) {
    return u"\r\n<A HREF=\"" + name + u"\"><IMG SRC=\"" + name +
           u"\" WIDTH=200 HEIGHT=150 BORDER=0></A>";
  }

  Pictures pictures;
  QtPlatform platform;
  frmColor form;
  std::unique_ptr<ColorWindow> window;
  DropListBox* list = nullptr;
  std::vector<Text> copies;
};

TEST_F(DropWaitTest, AHangingFileIsPassedOverWhileTheWindowAnswersAndInputWaitsItsTurn) {
  Drop({"/pics/a.gif", "/slow/b.jpg", "/pics/c.bmp"});
  // The drop has returned to the event loop while b.jpg hangs: busy, with
  // nothing handled yet.
  ASSERT_TRUE(platform.Delivery().Busy());
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  EXPECT_TRUE(form.DropList.items.empty());

  // Meanwhile: a timer fires (the loop runs), a key moves the red slider
  // and a second drop comes. Neither handler runs yet.
  bool timerFired = false;
  QTimer::singleShot(10, [&] { timerFired = true; });
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QTest::qWait(30);
  EXPECT_TRUE(timerFired);
  auto* red = static_cast<SliderBar*>(window->findChildren<SliderBar*>().at(0));
  const std::int16_t before = form.R_HScroll.Value();
  QTest::keyClick(red, Qt::Key_Right);
  Drop({"/pics/d.jpg"});
  EXPECT_EQ(form.R_HScroll.Value(), before);
  EXPECT_TRUE(copies.empty());

  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The drop without the hanging file, then the slider's copy, then the
  // second drop: in the order they came.
  EXPECT_EQ(form.R_HScroll.Value(), before + 1);
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies[0], Line(u"a.gif") + Line(u"c.bmp"));
  EXPECT_EQ(copies[1].substr(0, 2), u"\"#");
  EXPECT_EQ(copies[2], Line(u"d.jpg"));
  EXPECT_EQ(form.DropList.items, std::vector<Text>{u"/pics/d.jpg"});
}

// Whether the handler runs before the drop returns depends on how fast the
// workers are: only the outcome is checked.
TEST_F(DropWaitTest, AReadableDropIsHandledOnceWithEveryPicture) {
  Drop({"/pics/a.gif", "/pics/notes.txt", "/pics/c.bmp"});
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(form.DropList.items, (std::vector<Text>{u"/pics/a.gif", u"/pics/c.bmp"}));
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0], Line(u"a.gif") + Line(u"c.bmp"));
  EXPECT_EQ(list->count(), 2);
}

TEST_F(DropWaitTest, ASelectedEntryThatHangsShowsNoPreviewAndTheWindowAnswers) {
  Drop({"/pics/a.gif"});
  ASSERT_EQ(form.DropList.items.size(), 1u);
  form.DropList.items.push_back(u"/slow/e.jpg");
  window->Sync();
  // The user's press on the entry.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(list->item(1)).center());
  EXPECT_TRUE(platform.Delivery().Busy());
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(form.DropList.listIndex, 1);
  // Unreadable: the preview stays with the drop's first picture.
  EXPECT_EQ(form.Image2.picture, u"/pics/a.gif");
}

// Esc while a drop waits for a file that never answers: the wait ends at
// once, the drop handled with the files that answered.
TEST_F(DropWaitTest, EscPassesOverTheFilesStillUnanswered) {
  platform.Delivery().SetTimeLimit(1h);
  Drop({"/pics/a.gif", "/slow/b.jpg", "/pics/c.bmp"});
  ASSERT_TRUE(platform.Delivery().Busy());
  QTest::keyClick(list, Qt::Key_Escape);
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0], Line(u"a.gif") + Line(u"c.bmp"));
  EXPECT_EQ(form.DropList.items, (std::vector<Text>{u"/pics/a.gif", u"/pics/c.bmp"}));
}

// The close box pressed while a drop is measured: the drop is handled,
// then the window unloads (its tray icon goes) and the program ends, as an
// idle close does.
class DropCloseTest : public DropWaitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DropCloseTest, AClosePressedWhileMeasuringUnloadsAfterTheDrop) {
  form.Form_Load();
  ASSERT_EQ(platform.TrayIcons(), 1u);
  window->Sync();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Drop({"/pics/a.gif", "/slow/b.jpg"});
  ASSERT_TRUE(platform.Delivery().Busy());
  // As the window manager asks (through the window), or as code asks.
  if (GetParam()) {
    window->windowHandle()->close();
  } else {
    window->close();
  }
  EXPECT_FALSE(form.Unloaded);
  EXPECT_FALSE(window->isHidden());
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0], Line(u"a.gif"));
  EXPECT_TRUE(form.Unloaded);
  EXPECT_TRUE(window->isHidden());
  EXPECT_EQ(platform.TrayIcons(), 0u);
  EXPECT_TRUE(platform.Ended());
}

INSTANTIATE_TEST_SUITE_P(ByTheWindowAndByCode, DropCloseTest, ::testing::Bool());

}  // namespace
}  // namespace vimbo::qt
