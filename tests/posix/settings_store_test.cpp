#include "platform/posix/settings_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>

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
    QFile::remove(Folder());  // when a test left a plain file there
    QDir(Folder()).removeRecursively();
  }
  QString Folder() const { return config_ + "/Vimbo"; }
  QString File() const { return Folder() + "/Vimbo.ini"; }
  void Put(const QByteArray& contents) {
    ASSERT_TRUE(QDir().mkpath(Folder()));
    fixtures::WriteFile(File(), contents);
  }
  QByteArray Contents() const {
    QFile file(File());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // As a file left by an interrupted write would be, secondsAgo old.
  void Leave(const QString& name, int secondsAgo, const QByteArray& contents = {}) {
    LeaveAt(Folder() + '/' + name, secondsAgo, contents);
  }
  static void LeaveAt(const QString& path, int secondsAgo, const QByteArray& contents = {}) {
    fixtures::WriteFile(path, contents);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                                 QFileDevice::FileModificationTime));
  }

  QString config_;
  posix::SettingsStore store_;
};

// Runs the call on a thread of its own and gives whether it ended within a
// generous time; a call that hangs is released by unblock.
template <typename Call, typename Unblock>
bool EndsWithoutHanging(Call call, Unblock unblock) {
  auto done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
  unblock();
  done.wait();
  return false;
}

TEST_F(SettingsStore, NothingStoredGivesTheDefault) {
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"0");
  EXPECT_EQ(store_.Read(u"IMGMode", u"x"), u"x");
  EXPECT_FALSE(QFile::exists(File()));  // reading creates nothing
}

TEST_F(SettingsStore, WritesTheXdgIniFileInItsSection) {
  store_.Write(u"ColorMode", u"2");
  store_.Write(u"IMGMode", u"3");
  const QByteArray contents = Contents();
  EXPECT_TRUE(contents.startsWith("[VimboColor]\n")) << contents.toStdString();
  EXPECT_TRUE(contents.contains("\nColorMode=2\n")) << contents.toStdString();
  EXPECT_TRUE(contents.contains("\nIMGMode=3\n")) << contents.toStdString();
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"2");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"3");
}

TEST_F(SettingsStore, TextsComeBackExactly) {
  const Text texts[] = {u"0", u"3", u" 1", u"1 ", u"", u"01", u"a,b", u"ﾃﾞｨﾚｸﾄﾘ名/", u"\"x\""};
  for (const Text& text : texts) {
    store_.Write(u"ColorMode", text);
    EXPECT_EQ(store_.Read(u"ColorMode", u"default"), text) << ToUtf8(text);
  }
}

TEST_F(SettingsStore, ReadsAFileWrittenByHand) {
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
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"2");
  Put("[VimboColor]\nIMGMode=3\nColorMode=1\n");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"3");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"1");
  ASSERT_TRUE(QFile::remove(File()));
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"0");
}

// Reads of the same file keep what they looked up: a write, another key or
// another default must still give the value as it stands.
TEST_F(SettingsStore, EveryReadGivesTheValueAsItStandsThen) {
  store_.Write(u"IMGMode", u"1");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"1");
  store_.Write(u"IMGMode", u"2");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"2");
  EXPECT_EQ(store_.Read(u"ColorMode", u"7"), u"7");
  EXPECT_EQ(store_.Read(u"ColorMode", u"5"), u"5");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"2");
}

// A header without its closing bracket costs nothing else: every key is
// read as QSettings reads it, and a write keeps every group and key it does
// not change, the damaged line included.
TEST_F(SettingsStore, ADamagedLineCostsNoOtherSetting) {
  const QByteArray damaged =
      "[VimboColor]\nIMGMode=1\nno equals sign here\n[Other\nk=v\n[Third]\nx=1\n";
  Put(damaged);
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"1");
  ASSERT_TRUE(store_.Write(u"ColorMode", u"3"));
  EXPECT_EQ(Contents(), "[VimboColor]\nIMGMode=1\nColorMode=3\n\n[Other\nk=v\n\n[Third]\nx=1\n");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"1");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"3");
  // QSettings reads the file before and after the write alike.
  for (const QByteArray& bytes : {damaged, Contents()}) {
    Put(bytes);
    QSettings qt(File(), QSettings::IniFormat);
    EXPECT_EQ(qt.value("VimboColor/IMGMode").toString(), "1") << bytes.toStdString();
    EXPECT_EQ(qt.value("Other/k").toString(), "v") << bytes.toStdString();
    EXPECT_EQ(qt.value("Third/x").toString(), "1") << bytes.toStdString();
  }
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
  ASSERT_TRUE(QFile(Folder()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  store_.Write(u"IMGMode", u"3");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"2");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"1");
  QFile(Folder()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner);
  // The failed change does not come back once writing works again.
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"1");
  EXPECT_EQ(Contents(), "[VimboColor]\nColorMode=2\nIMGMode=1\n");
}

TEST_F(SettingsStore, AFifoInPlaceOfTheFileReadsAsNothingStoredAndIsNotWritten) {
  ASSERT_TRUE(QDir().mkpath(Folder()));
  const QByteArray fifo = QFile::encodeName(File());
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  // A reader blocked on the FIFO is let go by a writer that opens and closes it.
  const auto release = [&] { ::close(::open(fifo.constData(), O_WRONLY)); };
  Text read;
  EXPECT_TRUE(EndsWithoutHanging([&] { read = store_.Read(u"ColorMode", u"0"); }, release));
  EXPECT_EQ(read, u"0");
  bool written = true;
  EXPECT_TRUE(EndsWithoutHanging([&] { written = store_.Write(u"ColorMode", u"1"); }, release));
  EXPECT_FALSE(written);
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SettingsStore, ADeviceInPlaceOfTheFileReadsAsNothingStored) {
  ASSERT_TRUE(QDir().mkpath(Folder()));
  ASSERT_TRUE(QFile::link("/dev/zero", File()));
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"0");
  EXPECT_FALSE(store_.Write(u"ColorMode", u"1"));
  EXPECT_EQ(QFile::symLinkTarget(File()), "/dev/zero");
}

TEST_F(SettingsStore, AFileFarLargerThanTwoOptionsIsNotOurs) {
  Put("[VimboColor]\nColorMode=2\n; " + QByteArray(1 << 20, 'x') + "\n");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"0");
  EXPECT_FALSE(store_.Write(u"IMGMode", u"1"));
  EXPECT_GT(QFileInfo(File()).size(), 1 << 20);
}

TEST_F(SettingsStore, AnEmptyLockOfAKilledWriterHoldsNothingUp) {
  store_.Write(u"IMGMode", u"2");
  Leave("Vimbo.ini.lock", 0);
  bool written = false;
  EXPECT_TRUE(EndsWithoutHanging([&] { written = store_.Write(u"ColorMode", u"3"); }, [] {}));
  EXPECT_TRUE(written);
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"3");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"2");
}

// A write removes only the temporary files that earlier writes of this
// store left (their name carries its marker): a file of the user's named
// like the settings file stays, however old.
TEST_F(SettingsStore, LeftoversOfInterruptedWritesGoAtTheNextWrite) {
  ASSERT_TRUE(QDir().mkpath(Folder()));
  Leave("Vimbo.ini.vimbo-write-Ab12Cd", 60);
  Leave("Vimbo.ini.vimbo-write-young1", 0);  // perhaps a write going on just now
  const QStringList kept = {"Vimbo.ini.backup",
                            "Vimbo.ini.bak001",
                            "Vimbo.ini.orig01",
                            "Vimbo.ini.Ab12Cd",
                            "Vimbo.ini.vimbo-write-Ab12Cde",
                            "Other.ini.vimbo-write-Ab12Cd"};
  for (const QString& name : kept) Leave(name, 60, "the user's");
  ASSERT_TRUE(store_.Write(u"ColorMode", u"1"));
  QStringList left = QDir(Folder()).entryList(QDir::Files);
  left.sort();
  QStringList want = kept + QStringList({"Vimbo.ini", "Vimbo.ini.vimbo-write-young1"});
  want.sort();
  EXPECT_EQ(left, want);
  EXPECT_EQ(Contents(), "[VimboColor]\nColorMode=1\n");
}

// The lock QSettings kept beside the file goes only when QLockFile itself
// would take it over: empty, or held by a process of this host that no
// longer runs.
TEST_F(SettingsStore, AStaleLockOfQSettingsGoesAndNoOtherFileOfItsName) {
  QByteArray live;  // the lines of a lock this process holds
  {
    QTemporaryDir dir;
    QLockFile lock(dir.filePath("x.lock"));
    ASSERT_TRUE(lock.lock());
    QFile file(dir.filePath("x.lock"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    live = file.readAll();
  }
  ASSERT_TRUE(live.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
  // A pid at the system's limit is one no process has.
  QFile pidMax("/proc/sys/kernel/pid_max");
  ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
  const QByteArray nobody = pidMax.readAll().trimmed();
  QByteArray dead = live;
  dead.replace(0, live.indexOf('\n'), nobody);
  QList<QByteArray> lines = dead.split('\n');
  lines[2] = "another-host";
  const QByteArray elsewhere = lines.join('\n');
  struct Case {
    const char* name;
    QByteArray contents;
    int secondsAgo;
    bool removed;
  };
  const Case cases[] = {
      {"empty, as a writer killed at once leaves it", "", 60, true},
      {"of a process that no longer runs", dead, 60, true},
      {"of a process that no longer runs, just made", dead, 0, false},
      {"of a process that runs", live, 60, false},
      {"of another host", elsewhere, 60, false},
      {"no lock's lines", "my notes\n", 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    Put("[VimboColor]\nIMGMode=2\n");
    Leave("Vimbo.ini.lock", c.secondsAgo, c.contents);
    ASSERT_TRUE(store_.Write(u"ColorMode", u"3"));
    EXPECT_EQ(QFile::exists(Folder() + "/Vimbo.ini.lock"), !c.removed);
    EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"2");
  }
}

TEST_F(SettingsStore, NoOtherFileIsReadInItsPlace) {
  // Where QSettings would also have looked: the folder above and the
  // system's configuration folders.
  fixtures::WriteFile(config_ + "/Vimbo.ini", "[VimboColor]\nColorMode=2\n");
  QTemporaryDir system;
  ASSERT_TRUE(QDir(system.path()).mkpath("Vimbo"));
  fixtures::WriteFile(system.path() + "/Vimbo/Vimbo.ini", "[VimboColor]\nIMGMode=3\n");
  fixtures::WriteFile(system.path() + "/Vimbo.ini", "[VimboColor]\nIMGMode=3\n");
  const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
  qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"0");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"0");
  store_.Write(u"IMGMode", u"1");
  EXPECT_EQ(Contents(), "[VimboColor]\nIMGMode=1\n");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"0");
  qputenv("XDG_CONFIG_DIRS", saved);
  QFile::remove(config_ + "/Vimbo.ini");
}

TEST_F(SettingsStore, AFileReplacedBehindItsBackIsReadAgain) {
  store_.Write(u"IMGMode", u"1");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"1");
  // Another file of the same size and time takes its place, as an editor
  // that saves by renaming leaves it.
  const QString other = Folder() + "/other";
  fixtures::WriteFile(other, "[VimboColor]\nIMGMode=3\n");
  QFile file(other);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      file.setFileTime(QFileInfo(File()).lastModified(), QFileDevice::FileModificationTime));
  file.close();
  ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(File()).constData()),
            0);
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"3");
}

TEST_F(SettingsStore, KeepsWhatElseAFileWrittenByQSettingsHolds) {
  Put("[General]\nx=1\n\n[Other%20Sec]\nk=\"a, b\"\n\n[VimboColor]\nColorMode=@@x\n"
      "IMGMode=\" 2\"\n");
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"@x");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u" 2");
  ASSERT_TRUE(store_.Write(u"ColorMode", u"1"));
  EXPECT_EQ(Contents(),
            "[General]\nx=1\n\n[Other%20Sec]\nk=\"a, b\"\n\n[VimboColor]\nColorMode=1\n"
            "IMGMode=\" 2\"\n");
}

TEST_F(SettingsStore, ALinkedFileIsWrittenWhereTheLinkPoints) {
  QTemporaryDir dotfiles;
  const QString real = dotfiles.filePath("Vimbo.ini");
  fixtures::WriteFile(real, "[VimboColor]\nIMGMode=2\n");
  ASSERT_TRUE(QDir().mkpath(Folder()));
  ASSERT_TRUE(QFile::link(real, File()));
  ASSERT_TRUE(store_.Write(u"ColorMode", u"3"));
  EXPECT_EQ(QFile::symLinkTarget(File()), real);
  EXPECT_EQ(store_.Read(u"ColorMode", u"0"), u"3");
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"2");
}

// Where a link points, a write removes only its own leftovers there (they
// bear the name of the file it writes); the user's files and a lock stay.
// Beside the link, its own leftovers of the link's name go too.
TEST_F(SettingsStore, WhereALinkPointsOnlyTheStoresOwnLeftoversGo) {
  QTemporaryDir dotfiles;
  const QString real = dotfiles.filePath("vimbo.ini");
  fixtures::WriteFile(real, "[VimboColor]\nIMGMode=2\n");
  ASSERT_TRUE(QDir().mkpath(Folder()));
  ASSERT_TRUE(QFile::link(real, File()));
  const QStringList kept = {"Vimbo.ini.backup", "Vimbo.ini.bak001", "Vimbo.ini.Ab12Cd",
                            "vimbo.ini.orig01", "Vimbo.ini.lock",   "Vimbo.ini.vimbo-write-Ab12Cd"};
  for (const QString& name : kept) LeaveAt(dotfiles.filePath(name), 60);
  LeaveAt(dotfiles.filePath("vimbo.ini.vimbo-write-Ab12Cd"), 60);
  // Beside the link: a leftover of a write from before it was one.
  Leave("Vimbo.ini.vimbo-write-Ab12Cd", 60);
  Leave("Vimbo.ini.backup", 60);
  ASSERT_TRUE(store_.Write(u"ColorMode", u"3"));
  QStringList left = QDir(dotfiles.path()).entryList(QDir::Files);
  left.sort();
  QStringList want = kept + QStringList({"vimbo.ini"});
  want.sort();
  EXPECT_EQ(left, want);
  EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList({"Vimbo.ini", "Vimbo.ini.backup"}));
  EXPECT_EQ(store_.Read(u"IMGMode", u"0"), u"2");
}

// From the second read on, the store only asks whether anything on the way
// to the file changed: every kind of change must still be seen at the next
// read, in the file, its folder, the folders above it, or a link to it.
TEST(SettingsStoreWatch, EveryChangeOnTheWayIsSeenAtTheNextRead) {
  struct Case {
    const char* name;
    std::function<void(const QString& base)> change;
    Text expected;
  };
  auto write = [](const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    fixtures::WriteFile(path, bytes);
  };
  auto rename = [](const QString& from, const QString& to) {
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
        << std::strerror(errno);
  };
  const QString file = "/home/cfg/Vimbo/Vimbo.ini";
  const Case cases[] = {
      {"written over in place, same size",
       [&](const QString& b) { write(b + file, "[VimboColor]\nIMGMode=2\n"); }, u"2"},
      {"replaced by a rename",
       [&](const QString& b) {
         write(b + "/new.ini", "[VimboColor]\nIMGMode=3\n");
         rename(b + "/new.ini", b + file);
       },
       u"3"},
      {"removed", [&](const QString& b) { ASSERT_TRUE(QFile::remove(b + file)); }, u"0"},
      {"its folder replaced",
       [&](const QString& b) {
         rename(b + "/home/cfg/Vimbo", b + "/away");
         write(b + file, "[VimboColor]\nIMGMode=2\n");
       },
       u"2"},
      {"a folder above replaced",
       [&](const QString& b) {
         rename(b + "/home", b + "/away");
         write(b + file, "[VimboColor]\nIMGMode=3\n");
       },
       u"3"},
      {"a folder above replaced by a link",
       [&](const QString& b) {
         write(b + "/elsewhere/cfg/Vimbo/Vimbo.ini", "[VimboColor]\nIMGMode=2\n");
         rename(b + "/home", b + "/away");
         ASSERT_TRUE(QFile::link(b + "/elsewhere", b + "/home"));
       },
       u"2"},
      {"written through a hard link elsewhere",
       [&](const QString& b) { write(b + "/linked.ini", "[VimboColor]\nIMGMode=3\n"); }, u"3"},
      {"a FIFO in its place",
       [&](const QString& b) {
         ASSERT_TRUE(QFile::remove(b + file));
         ASSERT_EQ(::mkfifo(QFile::encodeName(b + file).constData(), 0600), 0);
       },
       u"0"},
  };
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir base;
    write(base.path() + file, "[VimboColor]\nIMGMode=1\n");
    // Written in place through this second name (rewrites keep the inode).
    ASSERT_EQ(::link(QFile::encodeName(base.path() + file).constData(),
                     QFile::encodeName(base.path() + "/linked.ini").constData()),
              0);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base.path() + "/home/cfg"));
    posix::SettingsStore store;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(store.Read(u"IMGMode", u"0"), u"1");
    c.change(base.path());
    EXPECT_EQ(store.Read(u"IMGMode", u"0"), c.expected);
    EXPECT_EQ(store.Read(u"IMGMode", u"0"), c.expected);
  }
  qputenv("XDG_CONFIG_HOME", saved);
}

// A linked file is read through the link: a change where it points is seen.
TEST(SettingsStoreWatch, AChangeWhereALinkPointsIsSeen) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  QTemporaryDir base;
  ASSERT_TRUE(QDir().mkpath(base.path() + "/cfg/Vimbo"));
  fixtures::WriteFile(base.path() + "/real.ini", "[VimboColor]\nIMGMode=1\n");
  ASSERT_TRUE(QFile::link(base.path() + "/real.ini", base.path() + "/cfg/Vimbo/Vimbo.ini"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(base.path() + "/cfg"));
  posix::SettingsStore store;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(store.Read(u"IMGMode", u"0"), u"1");
  fixtures::WriteFile(base.path() + "/other.ini", "[VimboColor]\nIMGMode=2\n");
  ASSERT_EQ(::rename(QFile::encodeName(base.path() + "/other.ini").constData(),
                     QFile::encodeName(base.path() + "/real.ini").constData()),
            0);
  EXPECT_EQ(store.Read(u"IMGMode", u"0"), u"2");
  qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
}  // namespace vimbo
