// The window on Qt's offscreen platform with its real widgets, driven by
// QTest keys and mouse presses and by drops sent to the list: what the
// user's focus, keys, pictures on disk and font sizes do to it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <map>
#include <memory>
#include <vector>

#include "../fixtures.h"
#include "core/contrast.h"
#include "platform/qt/desktop/color_window.h"
#include "platform/qt/desktop/conversions.h"
#include "platform/qt/desktop/qt_platform.h"
#include "ui/frmColor.h"

namespace vimbo::qt {
namespace {

constexpr float kStartHeight = 0;  // the design's client height, set by no code yet

ColorValue ToColorValue(const QColor& c) { return ComposeColorValue(c.red(), c.green(), c.blue()); }

double Contrast(const QColor& a, const QColor& b) {
  return ContrastRatio(ToColorValue(a), ToColorValue(b));
}

// The colour most pixels of the picture have inside the box.
QColor Dominant(const QImage& picture, const QRect& box) {
  std::map<QRgb, int> counts;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) ++counts[picture.pixel(x, y)];
  }
  auto most = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (it->second > most->second) most = it;
  }
  return QColor::fromRgb(most->first);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    Open();
  }

  void TearDown() override { Close(); }

  void Open() {
    platform_ = std::make_unique<QtPlatform>(QStringList());
    form_ = std::make_unique<frmColor>(*platform_);
    window_ = std::make_unique<ColorWindow>(*form_, *platform_);
    form_->Form_Load();
    window_->Sync();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    Activate();
  }

  void Close() {
    window_.reset();
    form_.reset();
    platform_.reset();
  }

  void Activate() {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  template <typename W>
  W* Widget(const char* name) const {
    W* widget = window_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  QListWidget* List() const { return Widget<QListWidget>("DropList"); }

  void ClickPlus() { QTest::mouseClick(Widget<QPushButton>("cmdMode"), Qt::LeftButton); }

  void ClickEntry(int row) {
    QListWidget* list = List();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    Settle();
  }

  // A drop or a selection runs its handler once its pictures are measured,
  // off the window's thread: wait for that, as a user would.
  void Settle() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !platform_->Delivery().Busy(); }, 10000));
  }

  // A key for whatever has the keyboard focus (the window when nothing has).
  void Key(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window_.get(), key);
    Settle();
  }

  void Drop(const QStringList& names) {
    QList<QUrl> urls;
    for (const QString& name : names) urls << QUrl::fromLocalFile(Path(name));
    QMimeData mime;
    mime.setUrls(urls);
    QWidget* viewport = List()->viewport();
    const QPoint at = viewport->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QApplication::processEvents();
    Settle();
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // A one-coloured picture; the format follows the name's suffix.
  void WritePicture(const QString& name, QSize size, QColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(Path(name)));
  }

  void WriteText(const QString& name) { fixtures::WriteFile(Path(name), "notes\n"); }

  // The preview is decoded off the window's thread: a load empties it at
  // once, and the picture arrives through the event loop.
  QColor PreviewColour() const {
    const QLabel* image = Widget<QLabel>("Image2");
    if (!QTest::qWaitFor([image] { return !image->pixmap().isNull(); }, 5000)) return QColor();
    const QPixmap shown = image->pixmap();
    if (shown.isNull()) return QColor();
    const QImage picture = shown.toImage();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
  }

  static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

  QTemporaryDir dir_;
  std::unique_ptr<QtPlatform> platform_;
  std::unique_ptr<frmColor> form_;
  std::unique_ptr<ColorWindow> window_;
};

// ---- The list selects only when the user does ----------------------------------

TEST_F(WindowTest, ListTakingTheFocusSelectsNothing) {
  WriteText("notes.txt");
  fixtures::WriteFile(Path("a.gif"), fixtures::Gif(640, 480));
  ClickPlus();
  ASSERT_TRUE(form_->DropList.visible);
  Drop({"notes.txt", "a.gif"});
  ASSERT_EQ(form_->DropList.items.size(), 1u);

  // After the drop the window came to the front; the list then takes the
  // focus by Tab, by a click elsewhere and by the window activated again.
  List()->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Tab);
  window_->hide();
  window_->show();
  Activate();
  List()->setFocus(Qt::ActiveWindowFocusReason);
  QApplication::processEvents();

  EXPECT_EQ(form_->Height, kStartHeight) << "the window kept its height";
  EXPECT_TRUE(form_->Image2.picture.empty()) << "the preview stays empty";
  EXPECT_EQ(form_->DropList.listIndex, -1);
  EXPECT_TRUE(List()->selectedItems().isEmpty());
}

TEST_F(WindowTest, UserSelectionsShowTheEntryAlsoWhenAlreadySelected) {
  WritePicture("a.bmp", {64, 48}, Qt::red);   // fitted 200 x 150
  WritePicture("b.bmp", {48, 64}, Qt::blue);  // fitted 150 x 200
  ClickPlus();
  Drop({"a.bmp", "b.bmp"});
  const QString snippets = Clipboard();
  EXPECT_EQ(form_->Height, 4052);

  ClickPlus();
  ClickPlus();  // the list comes back with its entries
  EXPECT_EQ(form_->Height, 2300);
  ClickEntry(1);
  EXPECT_EQ(form_->Height, 4552);
  EXPECT_EQ(PreviewColour(), QColor(Qt::blue));

  ClickPlus();
  ClickPlus();
  EXPECT_EQ(form_->Height, 2300);
  ClickEntry(1);  // already selected: shown again
  EXPECT_EQ(form_->Height, 4552);

  Key(Qt::Key_Up);
  EXPECT_EQ(form_->Height, 4052);
  EXPECT_EQ(PreviewColour(), QColor(Qt::red));
  Key(Qt::Key_End);
  EXPECT_EQ(form_->Height, 4552);
  EXPECT_EQ(Clipboard(), snippets) << "a selection leaves the clipboard alone";
}

// ---- What the list covers cannot change a value ---------------------------------

TEST_F(WindowTest, CoveredSlidersTakeNoFocusKeysOrWheel) {
  WritePicture("a.bmp", {64, 48}, Qt::red);
  ClickPlus();
  Drop({"a.bmp"});
  const QString snippets = Clipboard();
  ASSERT_TRUE(snippets.contains("a.bmp"));

  const char* covered[] = {"R_HScroll", "G_HScroll", "B_HScroll", "TXTRed", "TXTGreen", "TXTBlue"};
  for (int i = 0; i < 8; ++i) {
    Key(Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    for (const char* name : covered) {
      EXPECT_FALSE(focus && focus->objectName() == QLatin1String(name)) << name << " has the focus";
    }
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Left}) Key(key);
  }

  // Every point the list covers belongs to the list: no covered control
  // takes a press or a wheel turn there.
  const QRect list = List()->geometry();
  int strays = 0;
  for (int y = list.top(); y <= list.bottom(); y += 2) {
    for (int x = list.left(); x <= list.right(); x += 2) {
      QWidget* under = window_->childAt(x, y);
      if (under != List() && !List()->isAncestorOf(under)) ++strays;
    }
  }
  EXPECT_EQ(strays, 0);

  // A wheel turn over a covered slider or box goes to the list.
  for (const char* name : covered) {
    QWidget* control = Widget<QWidget>(name);
    const QPoint centre = control->geometry().center();
    ASSERT_TRUE(list.contains(centre)) << name;
    QWidget* under = window_->childAt(centre);
    ASSERT_NE(under, nullptr);
    EXPECT_TRUE(under == List() || List()->isAncestorOf(under))
        << name << ": " << under->objectName().toStdString();
    const QPointF local = under->mapFrom(window_.get(), QPointF(centre));
    QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
  }

  EXPECT_EQ(form_->R_HScroll.Value(), 128);
  EXPECT_EQ(form_->G_HScroll.Value(), 128);
  EXPECT_EQ(form_->B_HScroll.Value(), 128);
  EXPECT_EQ(Clipboard(), snippets) << "the drop's snippets were replaced";

  // Back in colour-code mode the sliders answer the keyboard again.
  ClickPlus();
  Widget<QScrollBar>("G_HScroll")->setFocus(Qt::TabFocusReason);
  Key(Qt::Key_Right);
  EXPECT_EQ(form_->G_HScroll.Value(), 129);
}

// ---- What the keyboard and screen readers meet ----------------------------------

TEST_F(WindowTest, TheFocusedSliderShowsItsFocus) {
  const std::vector<QScrollBar*> sliders = {Widget<QScrollBar>("R_HScroll"),
                                            Widget<QScrollBar>("G_HScroll"),
                                            Widget<QScrollBar>("B_HScroll")};
  std::vector<QRect> places;
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  QApplication::processEvents();
  std::vector<QImage> unfocused;
  for (QScrollBar* slider : sliders) {
    unfocused.push_back(slider->grab().toImage());
    places.push_back(slider->geometry());
  }

  // Tab goes from slider to slider in their order on the window.
  for (std::size_t focused = 0; focused < sliders.size(); ++focused) {
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), sliders[focused]) << "Tab " << focused + 1;
    QApplication::processEvents();
    for (std::size_t i = 0; i < sliders.size(); ++i) {
      const QImage now = sliders[i]->grab().toImage();
      const std::string name = sliders[i]->objectName().toStdString();
      EXPECT_EQ(sliders[i]->geometry(), places[i]) << name << " moved or changed its size";
      ASSERT_EQ(now.size(), unfocused[i].size()) << name;
      // A focus mark: pixels that stand out from what was there before
      // (a contrast of 3 at least), enough of them to be seen.
      int marked = 0;
      for (int y = 0; y < now.height(); ++y) {
        for (int x = 0; x < now.width(); ++x) {
          if (Contrast(now.pixelColor(x, y), unfocused[i].pixelColor(x, y)) >= 3.0) ++marked;
        }
      }
      if (i == focused) {
        EXPECT_GE(marked, now.height() * 2) << name << " with the focus looks as without";
      } else {
        EXPECT_EQ(now, unfocused[i]) << name << " looks focused without the focus";
      }
    }
  }
}

TEST_F(WindowTest, ScreenReadersNameReadAndSetTheControls) {
  // (What the window announces meanwhile reaches a screen reader only
  // through the desktop's accessibility bus: the end-to-end checks hear it.)
  struct Row {
    const char* slider;
    const char* box;
    const char* name;
  };
  for (const Row& row : {Row{"R_HScroll", "TXTRed", "R"}, Row{"G_HScroll", "TXTGreen", "G"},
                         Row{"B_HScroll", "TXTBlue", "B"}}) {
    QAccessibleInterface* slider =
        QAccessible::queryAccessibleInterface(Widget<QWidget>(row.slider));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->text(QAccessible::Name), row.name);
    ASSERT_NE(slider->valueInterface(), nullptr) << row.slider;
    EXPECT_EQ(slider->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(slider->valueInterface()->maximumValue().toInt(), 255);
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), 128);

    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(Widget<QWidget>(row.box));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(QAccessible::Name), row.name);
    EXPECT_EQ(box->role(), QAccessible::EditableText) << row.box;
    EXPECT_TRUE(box->state().readOnly) << row.box;
    EXPECT_TRUE(box->state().disabled) << row.box;
    EXPECT_FALSE(box->state().focusable) << row.box;
    ASSERT_NE(box->textInterface(), nullptr) << row.box;
    EXPECT_EQ(box->textInterface()->text(0, box->textInterface()->characterCount()), "128");
  }
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(List());
  EXPECT_EQ(list->text(QAccessible::Name).toStdU16String(), form_->DropList.toolTip);
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(Widget<QWidget>("cmdMode"))->text(QAccessible::Name),
      QString::fromUtf8("＋"));

  // A value set by a screen reader is a committed change: copied and shown
  // in the box; one beyond either end takes that end.
  QWidget* red = Widget<QWidget>("R_HScroll");
  QWidget* redBox = Widget<QWidget>("TXTRed");
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(redBox)->textInterface();
  struct Set {
    int value;
    int taken;
    const char* copied;
  };
  for (const Set& set :
       {Set{300, 255, "\"#FF8080\""}, Set{-20, 0, "\"#008080\""}, Set{200, 200, "\"#C88080\""}}) {
    QAccessible::queryAccessibleInterface(red)->valueInterface()->setCurrentValue(set.value);
    EXPECT_EQ(form_->R_HScroll.Value(), set.taken) << set.value;
    EXPECT_EQ(Clipboard(), set.copied) << set.value;
    EXPECT_EQ(text->text(0, text->characterCount()), QString::number(set.taken)) << set.value;
  }

  // The list covers the sliders in image mode: a value set there changes
  // nothing, as no key or press reaches them.
  ClickPlus();
  ASSERT_TRUE(form_->DropList.visible);
  const QString before = Clipboard();
  QWidget* green = Widget<QWidget>("G_HScroll");
  QAccessible::queryAccessibleInterface(green)->valueInterface()->setCurrentValue(10);
  EXPECT_EQ(form_->G_HScroll.Value(), 128);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(green)->valueInterface()->currentValue().toInt(),
            128);
  EXPECT_EQ(Clipboard(), before);
  QAccessibleActionInterface* steps =
      QAccessible::queryAccessibleInterface(green)->actionInterface();
  ASSERT_NE(steps, nullptr);
  steps->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(form_->G_HScroll.Value(), 128);
  EXPECT_EQ(Clipboard(), before);

  // Back in colour-code mode the reader's step is a committed change too.
  ClickPlus();
  steps->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(form_->G_HScroll.Value(), 129);
  EXPECT_EQ(Clipboard(), "\"#C88180\"");
}

// ---- Every drop and selection loads the file again ------------------------------

TEST_F(WindowTest, PreviewShowsThePictureAsItIsNowOnDisk) {
  WritePicture("a.bmp", {64, 48}, Qt::green);
  ClickPlus();
  Drop({"a.bmp"});
  EXPECT_EQ(PreviewColour(), QColor(Qt::green));

  WritePicture("a.bmp", {64, 48}, Qt::red);  // edited, same size
  ClickEntry(0);
  EXPECT_EQ(PreviewColour(), QColor(Qt::red));

  WritePicture("a.bmp", {64, 48}, Qt::blue);
  Drop({"a.bmp"});
  EXPECT_EQ(PreviewColour(), QColor(Qt::blue));
}

// ---- Layout at every desktop font size and scale factor ---------------------------
// These run once per scale factor (1, 1.5 and 2, set by the test runner).

using LayoutTest = WindowTest;

TEST_F(LayoutTest, ValueBoxesShowEveryValueWhole) {
  const QFont desktop = QApplication::font();
  for (int points : {8, 11, 14, 20}) {
    Close();
    QApplication::setFont(QFont(desktop.family(), points));
    Open();
    for (const char* name : {"TXTRed", "TXTGreen", "TXTBlue"}) {
      auto* box = Widget<QFrame>(name);
      const QFontMetrics metrics(box->font(), box);
      const QRect inside = box->contentsRect();
      int widest = 0;
      for (int value = 0; value <= 255; ++value) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::number(value)));
      }
      EXPECT_LE(widest, inside.width()) << name << " at a desktop font of " << points << " pt";
      EXPECT_LE(metrics.height(), inside.height())
          << name << " at a desktop font of " << points << " pt";
      EXPECT_EQ(box->font().family(), desktop.family());
    }
  }
  QApplication::setFont(desktop);
}

TEST_F(LayoutTest, ValueBoxesShowTheirValueReadablyAndLookDisabled) {
  for (const char* name : {"TXTRed", "TXTGreen", "TXTBlue"}) {
    auto* box = Widget<QFrame>(name);
    EXPECT_FALSE(box->isEnabled()) << name;
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus) << name;
    const QImage shot = box->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QRect inside(QPoint(int(box->contentsRect().left() * ratio) + 1,
                              int(box->contentsRect().top() * ratio) + 1),
                       QPoint(int((box->contentsRect().right() + 1) * ratio) - 2,
                              int((box->contentsRect().bottom() + 1) * ratio) - 2));
    const QColor back = Dominant(shot, inside);
    // The box keeps the toolkit's disabled face.
    EXPECT_EQ(back, box->palette().color(QPalette::Disabled, QPalette::Base)) << name;
    // The text's own colour is where a stroke covers a whole pixel: the
    // pixel that stands out most.
    double best = 1;
    QColor ink;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      for (int x = inside.left(); x <= inside.right(); ++x) {
        if (const double c = Contrast(shot.pixelColor(x, y), back); c > best) {
          best = c;
          ink = shot.pixelColor(x, y);
        }
      }
    }
    EXPECT_GE(best, 4.5) << name << ": " << ink.name().toStdString() << " on "
                         << back.name().toStdString() << " at a ratio of " << ratio;
    // Still dimmed: lighter than the text of an enabled box.
    EXPECT_LT(best, Contrast(box->palette().color(QPalette::Active, QPalette::Text), back)) << name;
  }
}

TEST_F(LayoutTest, NothingCoveredShowsBesideTheList) {
  ClickPlus();
  QApplication::processEvents();
  const QImage shot = window_->grab().toImage();
  const qreal ratio = shot.devicePixelRatio();
  const QRect list = List()->geometry();
  // The device pixels of the list, with the one a fractional edge shares.
  const QRect listPixels(
      QPoint(int(list.left() * ratio) - 1, int(list.top() * ratio) - 1),
      QPoint(int((list.right() + 1) * ratio) + 1, int((list.bottom() + 1) * ratio) + 1));
  const QColor grey(128, 128, 128);
  // Above the "＋" button and the captions, everything beside the list is
  // the grey window.
  const int rows = int(TwipsToPixels(form_->cmdMode.rect.top) * ratio);
  int stray = 0;
  QPoint first;
  for (int y = 0; y < rows && y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (listPixels.contains(x, y) || shot.pixelColor(x, y) == grey) continue;
      if (stray++ == 0) first = {x, y};
    }
  }
  EXPECT_EQ(stray, 0) << "first at " << first.x() << "," << first.y() << " (ratio " << ratio << ")";
}

}  // namespace
}  // namespace vimbo::qt

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  // Settings and the single-instance meeting place in scratch folders.
  QDir(home.path()).mkdir("config");
  QDir(home.path()).mkdir("runtime");
  QFile::setPermissions(home.filePath("runtime"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath("runtime")));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
