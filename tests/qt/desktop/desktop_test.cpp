// The desktop layer's own rules, on Qt's offscreen platform: dropped data,
// shell targets, the pop-up menu, message boxes, the window procedures and
// tray records, and the single-instance meeting place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/desktop/conversions.h"
#include "platform/qt/desktop/message_box.h"
#include "platform/qt/desktop/popup_menu.h"
#include "platform/qt/desktop/qt_platform.h"
#include "platform/qt/desktop/single_instance.h"
#include "platform/qt/services/qt_text.h"
#include "ui/frmColor.h"

namespace vimbo::qt {
namespace {

// ---- Dropped data ------------------------------------------------------------

TEST(DroppedData, LocalFilesAreAFileListInTheirOrder) {
  // The names are out of alphabetical order, so a sorted list would fail the test. They also carry
  // a space, #, %, quotes and Japanese characters, which must survive the trip through a URL, and
  // the .txt shows that the file type filters nothing out.
  const QStringList paths = {"/pics/b.jpg", "/pics/a b.gif", "/写真/ｶﾅ #%&'$()\".bmp",
                             "/pics/notes.txt"};
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  QMimeData mime;
  mime.setUrls(urls);

  const DataObject data = DataObjectFromMime(&mime);
  ASSERT_TRUE(data.GetFormat(vbCFFiles));
  ASSERT_EQ(data.Files.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ToQString(data.Files[size_t(i)]), paths[i]);
}

TEST(DroppedData, LocalhostUrlNamesTheLocalFile) {
  QMimeData mime;
  // The first address names a host and writes its space as %20. The list must hold the plain path,
  // with the host dropped and the escape decoded.
  mime.setUrls({QUrl("file://localhost/pics/a%20b.gif"), QUrl("file:///pics/c.gif")});
  const DataObject data = DataObjectFromMime(&mime);
  ASSERT_TRUE(data.GetFormat(vbCFFiles));
  EXPECT_EQ(data.Files, (std::vector<Text>{u"/pics/a b.gif", u"/pics/c.gif"}));
}

TEST(DroppedData, AnythingButLocalFilesIsNoFileList) {
  QMimeData text;
  text.setText("/pics/a.gif");
  QMimeData remote;
  remote.setUrls({QUrl("https://example.com/a.gif")});
  QMimeData empty;
  // The format is present here but holds no bytes. So an offered text/uri-list is not enough to
  // count as files; at least one local file must come out of it.
  empty.setData("text/uri-list", "");
  for (const QMimeData* mime : {&text, &remote, &empty}) {
    const DataObject data = DataObjectFromMime(mime);
    EXPECT_FALSE(data.GetFormat(vbCFFiles)) << mime->formats().join(',').toStdString();
    EXPECT_TRUE(data.Files.empty());
  }
  // A drop may come without any data, so a null source has to give an object with no file list
  // rather than crash.
  EXPECT_FALSE(DataObjectFromMime(nullptr).GetFormat(vbCFFiles));
}

TEST(DroppedData, LocalFilesAmongRemoteAddressesAreTheFileList) {
  QMimeData mixed;
  mixed.setUrls({QUrl("https://example.com/x.gif"), QUrl::fromLocalFile("/pics/a.gif"),
                 QUrl("sftp://host/b.gif"), QUrl::fromLocalFile("/pics/c d.jpg")});
  // Remote entries are skipped one by one instead of spoiling the whole drop. Of the four
  // addresses the second and fourth remain, still in their order.
  const DataObject data = DataObjectFromMime(&mixed);
  ASSERT_TRUE(data.GetFormat(vbCFFiles));
  EXPECT_EQ(data.Files, (std::vector<Text>{u"/pics/a.gif", u"/pics/c d.jpg"}));
}

TEST(DroppedData, SourceActionsBecomeDropEffects) {
  EXPECT_EQ(DropEffects(Qt::CopyAction), 1);
  EXPECT_EQ(DropEffects(Qt::MoveAction), 2);
  EXPECT_EQ(DropEffects(Qt::LinkAction), 4);
  // The effects are bits and add up: copy 1, move 2 and link 4 give 7. In the next check move and
  // link give 6, in which the copy bit is clear, so a handler testing for copy refuses that
  // source.
  EXPECT_EQ(DropEffects(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction), 7);
  EXPECT_EQ(DropEffects(Qt::MoveAction | Qt::LinkAction) & vbDropEffectCopy, 0);
  EXPECT_EQ(DropEffects(Qt::IgnoreAction), 0);
}

TEST(MouseCodes, ButtonsAndShiftAsTheHandlersTakeThem) {
  EXPECT_EQ(ButtonCode(Qt::LeftButton), vbLeftButton);
  EXPECT_EQ(ButtonCode(Qt::RightButton), vbRightButton);
  EXPECT_EQ(ButtonCode(Qt::MiddleButton), vbMiddleButton);
  // A button the handlers have no code for gives 0 instead of borrowing another button's code.
  EXPECT_EQ(ButtonCode(Qt::BackButton), 0);
  // Buttons held together are summed as bits, left 1 and middle 4 making 5. The modifiers follow
  // the same pattern: Shift 1 and Alt 4 make 5, while Control alone is 2.
  EXPECT_EQ(ButtonsCode(Qt::LeftButton | Qt::MiddleButton), 5);
  EXPECT_EQ(ShiftCode(Qt::ShiftModifier | Qt::AltModifier), 5);
  EXPECT_EQ(ShiftCode(Qt::ControlModifier), 2);
}

// ---- Shell targets -------------------------------------------------------------

TEST(ShellTarget, WebAndMailAddressesOpenAsTheyStand) {
  EXPECT_EQ(ShellTargetUrl("https://vimbo.example/download/"),
            QUrl("https://vimbo.example/download/"));
  // QUrl lowers the scheme's case, so an address typed in capitals must still be recognised as a
  // web address and not be looked up as a file name.
  EXPECT_EQ(ShellTargetUrl("HTTP://vimbo.example/").scheme(), "http");

  // The subject reaches the mail program percent-encoded as UTF-8 and
  // decodes to exactly the text given.
  const QString subject = QStringLiteral("「ぬり～ぃ」バグ報告.意見等");
  const QUrl mail = ShellTargetUrl("mailto:support@vimbo.example?subject=" + subject);
  ASSERT_TRUE(mail.isValid());
  EXPECT_EQ(mail.scheme(), "mailto");
  const QByteArray encoded = mail.toEncoded();
  EXPECT_TRUE(encoded.startsWith("mailto:support@vimbo.example?subject=%E3%80%8C"))
      << encoded.data();
  // The full stop inside the subject stays as it is between the escaped characters; only what may
  // not stand in a URL is escaped.
  EXPECT_TRUE(encoded.contains("%E5%A0%B1%E5%91%8A.%E6%84%8F")) << encoded.data();
  EXPECT_EQ(QUrl::fromPercentEncoding(encoded), "mailto:support@vimbo.example?subject=" + subject);
}

TEST(ShellTarget, DocumentsOpenAsFileAddressesWhenTheyExist) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The space and the # are deliberate. Read as a URL, the name would end at the # and the rest
  // would become a fragment, so the address has to be built from a local path.
  const QString page = dir.filePath("my page #1.html");
  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  const QUrl url = ShellTargetUrl(page);
  EXPECT_TRUE(url.isLocalFile());
  EXPECT_EQ(url.toLocalFile(), page);
  EXPECT_FALSE(url.toEncoded().contains(' '));

  // A relative path is taken from the current folder.
  const QString here = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  EXPECT_EQ(ShellTargetUrl("my page #1.html").toLocalFile(), page);
  // The current folder belongs to the whole process. It is put back before later tests run and
  // before the temporary folder is deleted.
  QDir::setCurrent(here);

  // Nothing to open: a missing file, an empty target, any other scheme
  // (taken as a file name, which does not exist).
  for (const QString& target : {dir.filePath("gone.txt"), QString(), QString("\"" + page + "\""),
                                QString("javascript:alert(1)//.htm"), QString("file:" + page)}) {
    // The quoted path and the file: address both point at a page that does exist. They are refused
    // all the same, because quotes are not stripped and file: is not among the schemes taken as
    // addresses.
    EXPECT_FALSE(ShellTargetUrl(target).isValid()) << target.toStdString();
  }
}

TEST(ShellTarget, OnlyAddressesAndRegularFilesAreHandedOver) {
  // Qt's offscreen platform opens nothing, so a target that is handed over
  // comes back as not opened, and one that is refused as not found.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // This is a folder in spite of its .txt name, so a check of the extension, or of mere existence,
  // would wrongly let it through.
  ASSERT_TRUE(QDir(dir.path()).mkdir("notes.txt"));
  // A named pipe exists and has a document's extension, yet it is no regular file. A program that
  // opened it for reading would wait until somebody wrote to it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.htm")).constData(), 0600), 0);
  QFile page(dir.filePath("page.html"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.close();
  // A link is judged by what it leads to. This one ends at a regular file, so the table below
  // expects it to be handed over like the page itself.
  ASSERT_TRUE(QFile::link(page.fileName(), dir.filePath("link.htm")));

  QtPlatform platform({});
  const struct {
    QString target;
    std::intptr_t result;
  } cases[] = {
      {dir.filePath("notes.txt"), kShellFileNotFound},
      {dir.filePath("notes.txt") + "/", kShellFileNotFound},
      {dir.filePath("pipe.htm"), kShellFileNotFound},
      {"/dev/null", kShellFileNotFound},
      {dir.filePath("gone.txt"), kShellFileNotFound},
      {page.fileName(), kShellNoAssociation},
      {dir.filePath("link.htm"), kShellNoAssociation},
      {"https://vimbo.example/", kShellNoAssociation},
      {"mailto:support@vimbo.example", kShellNoAssociation},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform.ShellOpen(0, FromQString(c.target)), c.result) << c.target.toStdString();
  }
}

// ---- Pop-up menu -------------------------------------------------------------

MenuItem Item(const char* name, const Text& caption, bool checked = false) {
  MenuItem item;
  item.name = name;
  item.caption = caption;
  item.checked = checked;
  return item;
}

TEST(PopupMenu, ShowsTheTreeWithCaptionsCheckMarksAndSeparator) {
  MenuItem a = Item("a", u"ｲﾒｰｼﾞﾓｰﾄﾞ", true);
  MenuItem sub = Item("sub", u"オプション(&O)");
  MenuItem b = Item("b", u"\"RGB値\"", true);
  MenuItem c = Item("c", u"<FONT color=\"RGB値\">");
  MenuItem sep = Item("sep", u"-");
  MenuItem hidden = Item("hidden", u"hidden");
  hidden.visible = false;
  MenuItem info = Item("info", u"ﾏｳｽ操作");
  // The lists hold the addresses of the local items, not copies. The items must therefore outlive
  // the menu's use of them, and the checks at the end can compare those same addresses.
  sub.items = {&b, &c};
  MenuItem root = Item("root", u"ポップアップ");
  root.items = {&a, &sub, &sep, &hidden, &info};

  QMenu menu;
  MenuActions actions;
  // FillMenu builds the submenus too and notes in actions which item each line came from, which is
  // how a chosen QAction is later turned back into a MenuItem.
  FillMenu(menu, root, actions);
  const QList<QAction*> top = menu.actions();
  // Five items give four lines, because the hidden one gets no action at all. The item captioned
  // "-" still counts, as a separator.
  ASSERT_EQ(top.size(), 4);
  EXPECT_EQ(top[0]->text(), "ｲﾒｰｼﾞﾓｰﾄﾞ");
  EXPECT_TRUE(top[0]->isChecked());
  EXPECT_EQ(top[1]->text(), "オプション(&O)");
  ASSERT_NE(top[1]->menu(), nullptr);
  EXPECT_TRUE(top[2]->isSeparator());
  EXPECT_EQ(top[3]->text(), "ﾏｳｽ操作");
  EXPECT_FALSE(top[3]->isChecked());

  const QList<QAction*> inner = top[1]->menu()->actions();
  ASSERT_EQ(inner.size(), 2);
  EXPECT_EQ(inner[0]->text(), "\"RGB値\"");
  EXPECT_TRUE(inner[0]->isChecked());
  // The caption looks like markup but has to appear character for character.
  EXPECT_EQ(inner[1]->text(), "<FONT color=\"RGB値\">");
  EXPECT_FALSE(inner[1]->isChecked());

  // Every line leads back to its item, information lines included.
  EXPECT_EQ(actions.at(top[0]), &a);
  EXPECT_EQ(actions.at(inner[1]), &c);
  EXPECT_EQ(actions.at(top[3]), &info);
}

// ---- Message boxes -------------------------------------------------------------

TEST(MessageBox, ExitQuestionHasOkFirstAndDefaultThenCancel) {
  QMessageBox box;
  SetUpMessageBox(box, u"ヴィンボ/Vimbo　 ぬり～ぃ　を終了します。", MB_OKCANCEL | MB_SYSTEMMODAL);
  EXPECT_EQ(box.windowTitle(), "ヴィンボ/Vimbo");
  EXPECT_EQ(box.text(), "ヴィンボ/Vimbo　 ぬり～ぃ　を終了します。");
  EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Ok));
  // MB_SYSTEMMODAL is carried over as a window that stays on top of the others.
  EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);

  // OK lies left of Cancel whatever the desktop's usual order.
  box.show();
  QAbstractButton* ok = box.button(QMessageBox::Ok);
  QAbstractButton* cancel = box.button(QMessageBox::Cancel);
  ASSERT_TRUE(ok && cancel);
  // Both positions are mapped to the box, since a button's own x counts from its parent widget.
  // They mean something only after the box is shown, when the layout has placed the buttons.
  EXPECT_LT(ok->mapTo(&box, QPoint()).x(), cancel->mapTo(&box, QPoint()).x());

  cancel->click();
  EXPECT_EQ(MessageBoxAnswer(box, MB_OKCANCEL | MB_SYSTEMMODAL), IDCANCEL);
  // The first click has already closed the box, but the object and its buttons live on. Clicking
  // OK replaces the recorded button, so one box can serve for both answers.
  ok->click();
  EXPECT_EQ(MessageBoxAnswer(box, MB_OKCANCEL | MB_SYSTEMMODAL), IDOK);
}

TEST(MessageBox, ButtonsSpeakTheUsersLanguage) {
  // A default-constructed QLocale takes the current default, so this keeps the setting to be
  // restored. It is put back before the assertion below, which could otherwise leave the test
  // early with Japanese still set.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  QTranslator* translator = InstallQtTranslation(*qApp);
  QLocale::setDefault(before);
  ASSERT_NE(translator, nullptr) << "no Qt translation for Japanese";
  {
    // The box lives in its own block so that it is gone before the translator is removed and
    // deleted.
    QMessageBox box;
    const Text text = u"ヴィンボ/Vimbo　 ぬり～ぃ　を終了します。";
    SetUpMessageBox(box, text, MB_OKCANCEL);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    EXPECT_EQ(box.text(), ToQString(text)) << "the program's own text stays";
  }
  // The translator is installed on the application that all tests share. Left in place, it would
  // change the button texts in later tests.
  QCoreApplication::removeTranslator(translator);
  delete translator;
}

TEST(MessageBox, VersionBoxHasAnInformationIconAndOneOk) {
  QMessageBox box;
  SetUpMessageBox(box, u"Version " VIMBO_VERSION, MB_ICONINFORMATION);
  EXPECT_EQ(box.icon(), QMessageBox::Information);
  EXPECT_EQ(box.buttons().size(), 1);
  ASSERT_NE(box.button(QMessageBox::Ok), nullptr);
  // Closed without a button, a lone OK is the answer.
  EXPECT_EQ(MessageBoxAnswer(box, MB_ICONINFORMATION), IDOK);
  // The same unclicked box now gives Cancel, because the fallback answer depends on the flags
  // passed in: with a Cancel button on offer, closing the box counts as cancelling.
  EXPECT_EQ(MessageBoxAnswer(box, MB_OKCANCEL), IDCANCEL);
}

// ---- Window procedures and tray records -----------------------------------------

std::vector<std::intptr_t> seen;
// A window procedure is a plain function with no object to write to, so it records in the
// file-wide list. Messages other than the tray's are noted as -1, and the 77 lets a caller tell
// this procedure's result from the default's 0.
LResult Recording(WindowHandle, std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
  seen.push_back(message == kTrayCallbackMessage ? lParam : -1);
  return 77;
}

TEST(QtPlatformProcedures, InstalledProcedureSeesMessagesAndChainsToTheDefault) {
  QtPlatform platform({});
  const WindowHandle window = platform.CreateWindowHandle();
  EXPECT_NE(window, 0u);
  // Both calls must be refused with null: the first names an index other than GWL_WNDPROC, the
  // second a window that was not created here.
  EXPECT_EQ(platform.SetWindowLongA(window, -16, &Recording), nullptr);
  EXPECT_EQ(platform.SetWindowLongA(window + 1, GWL_WNDPROC, &Recording), nullptr);

  WndProcFn previous = platform.SetWindowLongA(window, GWL_WNDPROC, &Recording);
  // Getting the default procedure back also shows that the refused calls above installed nothing.
  EXPECT_EQ(previous, &QtPlatform::DefaultWindowProc);
  seen.clear();
  EXPECT_EQ(platform.SendMessage(window, kTrayCallbackMessage, 0, WM_LBUTTONDOWN), 77);
  EXPECT_EQ(seen, std::vector<std::intptr_t>{WM_LBUTTONDOWN});
  // Passing a message on to the default procedure gives 0, and a null previous procedure gives the
  // same, so a caller may chain on without checking for null.
  EXPECT_EQ(platform.CallWindowProcA(previous, window, 15, 0, 0), 0);
  EXPECT_EQ(platform.CallWindowProcA(nullptr, window, 15, 0, 0), 0);
}

TEST(QtPlatformTray, RecordsFindTheirIconByWindowAndId) {
  QtPlatform platform({});
  const WindowHandle window = platform.CreateWindowHandle();
  // The braces set every field to zero, so cbSize is 0, which marks the record as not filled in.
  NotifyIconData record{};
  // A record never filled (a second copy's) adds and removes nothing.
  EXPECT_FALSE(platform.Shell_NotifyIconA(NIM_DELETE, record));
  EXPECT_FALSE(platform.Shell_NotifyIconA(NIM_ADD, record));

  record.cbSize = sizeof record;
  record.hWnd = window;
  record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  record.uCallbackMessage = kTrayCallbackMessage;
  record.hIcon = platform.WindowIcon();
  // The text takes 37 bytes in UTF-8: 12 for the ASCII part, 3 for each of the 8 Japanese
  // characters, and the terminator. A longer tip must still fit the record's fixed field, as
  // strcpy does not check.
  std::strcpy(record.szTip, "Vimbo Color/ヴィンボぬり～ぃ");
  EXPECT_TRUE(platform.Shell_NotifyIconA(NIM_ADD, record));
  // Window and id are unchanged, so this would be a second icon under the same key and is refused.
  // After the first delete the key is free, and a second delete finds nothing.
  EXPECT_FALSE(platform.Shell_NotifyIconA(NIM_ADD, record));
  EXPECT_TRUE(platform.Shell_NotifyIconA(NIM_DELETE, record));
  EXPECT_FALSE(platform.Shell_NotifyIconA(NIM_DELETE, record));
}

// ---- Single instance -----------------------------------------------------------

class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir runtime;
  // Member initialisers run before SetUp, so this holds the value from before the test changes it.
  QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");

  void SetUp() override {
    ASSERT_TRUE(runtime.isValid());
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", savedRuntime); }
};

TEST_F(SingleInstanceTest, MeetsInThePrivateRuntimeFolderOnly) {
  EXPECT_EQ(SingleInstance::RuntimeFolder(), runtime.path());

  // A runtime folder others can enter is not used: the user's own folder in
  // the temporary folder is, closed to others.
  ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
  // The same process got another answer a moment ago, so the folder must be judged anew on every
  // call and not be remembered.
  const QString fallback = SingleInstance::RuntimeFolder();
  EXPECT_EQ(fallback, QDir::tempPath() + "/vimbo-color-" + QString::number(::geteuid()));
  struct stat st {};
  // lstat looks at the entry itself; stat would follow a link and report the folder behind it.
  ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SingleInstanceTest, FirstCopyListensPastAStaleSocketAndALaterOneFindsIt) {
  // What a copy killed mid-run leaves behind: a socket file nobody serves.
  QFile stale(SingleInstance::SocketPath(runtime.path()));
  // An empty ordinary file stands in for the dead socket: something occupies the path, and nobody
  // answers there.
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();

  SingleInstance first([](const QString&) { return true; });
  // The question does more than look. Once it has been answered with no, this copy holds the lock
  // and is listening, and a real socket has taken the place of the stale file.
  EXPECT_FALSE(first.AnotherCopyRunning());
  EXPECT_TRUE(QFileInfo(SingleInstance::LockPath(runtime.path())).exists());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(stale.fileName()).constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Both copies live in this one process, so the lock has to tell them apart by instance; a
  // process id would be the same for both.
  SingleInstance second([](const QString&) { return false; });
  EXPECT_TRUE(second.AnotherCopyRunning());
  // Asked again, the second copy must give the same answer: being refused once must neither free
  // the lock nor pass it on.
  EXPECT_TRUE(second.AnotherCopyRunning());
  // The first copy asks nobody.
  EXPECT_FALSE(first.AskToActivate("Vimbo Color for Windows95"));
}

TEST_F(SingleInstanceTest, NothingLeftInTheLockFileBlocksAStart) {
  // What a kill or a power loss while the lock was written leaves, dated in
  // the past or, after the clock was set back, in the future; and a lock
  // naming a process that is alive but is no copy of the program.
  const QByteArray live = QByteArray::number(static_cast<qlonglong>(::getpid())) + "\n" +
                          QCoreApplication::applicationName().toUtf8() + "\n\n";
  const struct {
    QByteArray contents;
    // Seconds before now, so a negative age lies in the future: 60 is a minute ago and -86400 is a
    // day ahead.
    qint64 agedSecs;
  } leftovers[] = {{QByteArray(), 60},
                   {QByteArray("garbled\n\xff"), 60},
                   {QByteArray(), -86400},
                   {QByteArray("garbled\n\xff"), -86400},
                   {live, 0}};
  for (const auto& [contents, agedSecs] : leftovers) {
    const QString path = SingleInstance::LockPath(runtime.path());
    QFile lock(path);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(contents);
    // The contents must reach the file before its time is set, since a later write would stamp it
    // with the present time again.
    ASSERT_TRUE(lock.flush());
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-agedSecs),
                                 QFileDevice::FileModificationTime));
    lock.close();
    const std::string which =
        "lock holding [" + contents.toStdString() + "], aged " + std::to_string(agedSecs) + " s";

    // Held by pointer so that the first copy can be ended further down while the second still
    // exists.
    auto first = std::make_unique<SingleInstance>([](const QString&) { return true; });
    EXPECT_FALSE(first->AnotherCopyRunning()) << which;
    EXPECT_FALSE(first->HolderSilent()) << which;
    SingleInstance second([](const QString&) { return false; });
    EXPECT_TRUE(second.AnotherCopyRunning()) << which;
    EXPECT_FALSE(second.HolderSilent()) << which;
    first.reset();
    // The copy that held the lock removes its file on leaving, even with the second copy still
    // there. The next round thus begins with no lock file and writes its own leftover.
    EXPECT_FALSE(QFile::exists(path)) << which;
  }
}

TEST_F(SingleInstanceTest, TheLockIsTheRunningCopysWhateverHappensToItsFile) {
  const QString path = SingleInstance::LockPath(runtime.path());
  SingleInstance first([](const QString&) { return true; });
  ASSERT_FALSE(first.AnotherCopyRunning());
  // Emptied and dated far back or ahead while the first copy runs.
  for (const qint64 agedSecs : {qint64{3600}, qint64{-86400}}) {
    QFile lock(path);
    // The file is emptied in place, not replaced by another. Neither its contents nor its date can
    // then tell a later copy that the lock is held, yet it must find out.
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-agedSecs),
                                 QFileDevice::FileModificationTime));
    lock.close();
    // This copy goes away at the end of each round. The second round therefore also shows that a
    // refused copy does not take the running one's lock with it.
    SingleInstance later([](const QString&) { return false; });
    EXPECT_TRUE(later.AnotherCopyRunning()) << "aged " << agedSecs << " s";
    EXPECT_FALSE(later.HolderSilent()) << "aged " << agedSecs << " s";
  }
}

// Leads the search for a folder past the runtime folder to the two places tried next, the
// temporary folder and the cache, both moved into folders of the test's own. The members are
// created before SetUp changes the environment, so they lie in the real temporary folder. Each
// test then spoils the places it wants passed over.
class FallbackFolderTest : public SingleInstanceTest {
 protected:
  QTemporaryDir temporary;
  QTemporaryDir cache;
  QByteArray savedTemporary = qgetenv("TMPDIR");
  QByteArray savedCache = qgetenv("XDG_CACHE_HOME");

  void SetUp() override {
    SingleInstanceTest::SetUp();
    ASSERT_TRUE(temporary.isValid() && cache.isValid());
    // The runtime folder is open to others, so it is passed over.
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    // The folder named here does not exist yet, so the program has to create it along with its own
    // folder inside, and a test can first create it with other permissions.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path() + "/cache"));
  }
  void TearDown() override {
    qputenv("TMPDIR", savedTemporary);
    qputenv("XDG_CACHE_HOME", savedCache);
    SingleInstanceTest::TearDown();
  }
  QString Taken() const {
    return temporary.path() + "/vimbo-color-" + QString::number(::geteuid());
  }
};

TEST_F(FallbackFolderTest, APlaceTakenByAnotherUserGivesWayToTheUsersOwnCache) {
  ASSERT_EQ(SingleInstance::RuntimeFolder(), Taken());  // nobody took it yet
  // Asking for the folder also creates it, so it is cleared away to make room for what is planted
  // next.
  ASSERT_TRUE(QDir(Taken()).removeRecursively());
  // A link planted in the place, and, where the test may, a folder of
  // another user.
  std::vector<std::function<void()>> plants = {
      [&] { ASSERT_TRUE(QFile::link(runtime.path(), Taken())); }};
  // Giving a folder to another owner takes root's rights, so this case is added only when the test
  // runs as root.
  if (::geteuid() == 0) {
    plants.push_back([&] {
      ASSERT_TRUE(QDir().mkdir(Taken()));
      ASSERT_EQ(::chown(QFile::encodeName(Taken()).constData(), 65534, 65534), 0);
      ::chmod(QFile::encodeName(Taken()).constData(), 0700);
    });
  }
  for (const auto& plant : plants) {
    // The order matters. Removing the entry as a file deletes a link but not what it leads to;
    // removeRecursively on a link still in place would empty the runtime folder behind it. A
    // planted folder is left alone by the first call and removed by the second.
    QFile::remove(Taken());
    QDir(Taken()).removeRecursively();
    plant();
    const QString folder = SingleInstance::RuntimeFolder();
    EXPECT_EQ(folder, cache.path() + "/cache/vimbo-color");
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // And there the copies meet.
    SingleInstance first([](const QString&) { return true; });
    EXPECT_FALSE(first.AnotherCopyRunning());
    SingleInstance second([](const QString&) { return false; });
    EXPECT_TRUE(second.AnotherCopyRunning());
    EXPECT_FALSE(second.HolderSilent());
  }
}

TEST_F(FallbackFolderTest, WithNoSafePlaceTheCopyRunsAloneAndSaysSo) {
  ASSERT_TRUE(QFile::link(runtime.path(), Taken()));
  // A cache folder others may write into is no safe place either.
  ASSERT_TRUE(QDir().mkpath(cache.path() + "/cache"));
  ::chmod(QFile::encodeName(cache.path() + "/cache").constData(), 0777);
  // Every place is now ruled out: the runtime folder is open to others, the temporary one is a
  // link and the cache is writable by anyone. An empty name reports that.
  EXPECT_EQ(SingleInstance::RuntimeFolder(), QString());
  SingleInstance alone([](const QString&) { return true; });
  ::testing::internal::CaptureStderr();
  // With nowhere to meet, the copy cannot know of others and answers no, so the program still
  // starts. The warning is written during this call, which is why the capture begins just before
  // it.
  EXPECT_FALSE(alone.AnotherCopyRunning());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no private folder"), std::string::npos) << said;
}

}  // namespace
}  // namespace vimbo::qt

// The tests need their own main because widgets require a QApplication, which must exist before
// the first test and outlast the last.
int main(int argc, char** argv) {
  // Qt reads this when the application object is constructed, so it has to be set first. It lets
  // the tests run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
