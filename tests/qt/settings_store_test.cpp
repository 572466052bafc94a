/*
 * Checks that QtSettingsStore keeps its values in Vimbo.ini under the XDG config folder, and how
 * it behaves when that file is edited, broken, missing or cannot be written. The fixture empties
 * the Vimbo folder before and after each test. Tests then act on the disk directly with Put and
 * Contents, and on the store with Read and Write, so that each side is checked against the other.
 */
#include "platform/qt/services/settings_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "fixtures.h"

namespace vimbo {
namespace {

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    ASSERT_FALSE(config_.isEmpty());
    Clear();
  }
  void TearDown() override { Clear(); }

  void Clear() {
    // QFile::remove does not delete a folder, so in the usual case this only fails, and the
    // recursive removal does the work.
    QFile::remove(Folder());  // when a test left a plain file there
    QDir(Folder()).removeRecursively();
  }
  QString Folder() const { return config_ + "/Vimbo"; }
  QString File() const { return Folder() + "/Vimbo.ini"; }
  void Put(const QByteArray& contents) {
    ASSERT_TRUE(QDir().mkpath(Folder()));
    fixtures::WriteFile(File(), contents);
  }
  // Gives an empty array both for an empty file and for one that cannot be opened.
  QByteArray Contents() const {
    QFile file(File());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QString config_;
  QtSettingsStore store_;
};

TEST_F(SettingsStore, NothingStoredGivesTheDefault) {
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"0");
  EXPECT_EQ(store_.Read(u"IMGMode", u"x"), u"x");
  EXPECT_FALSE(QFile::exists(File()));  // reading creates nothing
}

TEST_F(SettingsStore, WritesTheXdgIniFileInItsSection) {
  store_.Write(u"ColorMode", u"2");
  store_.Write(u"IMGMode", u"3");
  // Read straight after the writes, with no sync between: each Write must have reached the disk by
  // the time it returns.
  const QByteArray contents = Contents();
  EXPECT_TRUE(contents.startsWith("[VimboColor]\n")) << contents.toStdString();
  EXPECT_TRUE(contents.contains("\nColorMode=2\n")) << contents.toStdString();
  EXPECT_TRUE(contents.contains("\nIMGMode=3\n")) << contents.toStdString();
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"2");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"3");
}

TEST_F(SettingsStore, TextsComeBackExactly) {
  // The empty text must come back as stored, not as the default; spaces, commas and quotes are
  // what an INI file could trim, split or strip.
  const Text texts[] = {u"0", u"3", u" 1", u"1 ", u"", u"01", u"a,b", u"ﾃﾞｨﾚｸﾄﾘ名/", u"\"x\""};
  for (const Text& text : texts) {
    store_.Write(u"ColorMode", text);
    EXPECT_EQ(store_.Read(u"ColorMode", u"default"), text) << ToUtf8(text);
  }
}

TEST_F(SettingsStore, ReadsAFileWrittenByHand) {
  // ColorMode=9 stands in another section first, so a lookup that ignored sections would give 9
  // and not 1.
  Put("; by hand\n[Other]\nColorMode=9\n\n[VimboColor]\nColorMode=1\nIMGMode=2\n");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"1");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"2");
}

TEST_F(SettingsStore, AChangeByAnotherProgramTakesEffectAtTheNextRead) {
  store_.Write(u"IMGMode", u"1");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"1");
  Put("[VimboColor]\nIMGMode=2\n");  // the same size as before
  // As an editor saving later would leave it.
  QFile file(File());
  // ReadWrite keeps the contents just put there; WriteOnly alone would truncate them.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"2");
  // This file is 35 bytes after 23, and its time falls back from five seconds ahead to now.
  Put("[VimboColor]\nIMGMode=3\nColorMode=1\n");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"3");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"1");
  ASSERT_TRUE(QFile::remove(File()));
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"0");
}

TEST_F(SettingsStore, AGarbageFileReadsAsNothingStoredAndIsReplacedByAWrite) {
  // Qt would still find the key here, but the file as a whole is broken.
  Put("[VimboColor]\nColorMode=3\nno equals sign here\n[unended\n");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"0");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"0");
  store_.Write(u"IMGMode", u"2");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"2");
}

TEST_F(SettingsStore, AnUnreadableFileReadsAsNothingStoredAndSurvivesAWrite) {
  ASSERT_TRUE(QDir().mkpath(File()));  // a folder where the file should be
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"0");
  store_.Write(u"ColorMode", u"1");
  EXPECT_TRUE(QFileInfo(File()).isDir());
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"0");
}

TEST_F(SettingsStore, AWriteThatCannotCreateTheFolderChangesNothing) {
  fixtures::WriteFile(Folder(), "a plain file where the folder should be");
  store_.Write(u"ColorMode", u"1");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"0");
  EXPECT_TRUE(QFileInfo(Folder()).isFile());
}

TEST_F(SettingsStore, AFailedWriteKeepsTheOtherOption) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  store_.Write(u"ColorMode", u"2");
  store_.Write(u"IMGMode", u"1");
  // Only the folder loses its write permission: Vimbo.ini can still be opened, but nothing can be
  // created or renamed beside it.
  ASSERT_TRUE(QFile(Folder()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  store_.Write(u"IMGMode", u"3");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"2");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"1");
  // Clear can delete the file only from a writable folder. The checks above are EXPECTs, so a
  // failing one still lets this line run.
  QFile(Folder()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner);
  // The failed change does not come back once writing works again.
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"1");
  EXPECT_EQ(Contents(), "[VimboColor]\nColorMode=2\nIMGMode=1\n");
}

}  // namespace
}  // namespace vimbo
