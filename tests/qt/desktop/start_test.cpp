// How vimbo-color starts before any window: --help and --version, and a
// clear message with status 1 where no display can be reached.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>

#include "platform/qt/desktop/display_check.h"

namespace vimbo::qt {
namespace {

// status is the exit code of a normal end, -2 after a crash, and stays -1 when the program did not
// finish in time or never started.
struct Ended {
  int status = -1;
  QString out;
  QString err;
};

// The program with no display variables but the ones given.
Ended Start(const QStringList& arguments, const QStringList& environment = {}) {
  // An empty runtime folder keeps a compositor of the machine's own session from being found; it
  // must outlive the process, so it is a local of the whole function.
  QTemporaryDir runtime;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The copied system environment may come from a desktop session, whose variables would let the
  // program find a real display.
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
    env.remove(QString::fromLatin1(name));
  }
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  // Applied after the removals, so a given pair wins. The split is at the first '=' and later ones
  // stay in the value: "DISPLAY=:32109" sets DISPLAY to ":32109".
  for (const QString& pair : environment) {
    env.insert(pair.section('=', 0, 0), pair.section('=', 1));
  }
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(VIMBO_COLOR), arguments);
  Ended run;
  // After 20 seconds the program is killed and waited for, so a start that wrongly opens a window
  // fails the status check instead of hanging the test.
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

TEST(Start, VersionAndHelpAnswerWithoutAWindow) {
  // No display at all: an answer shows nothing was started.
  const Ended version = Start({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vimbo-color " VIMBO_VERSION "\n");
  EXPECT_EQ(version.err, "");

  const Ended help = Start({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.contains("Usage: vimbo-color")) << help.out.toStdString();
  EXPECT_TRUE(help.out.contains("--version"));
  EXPECT_EQ(help.err, "");
}

TEST(Start, NoDisplayEndsWithOneLineAndStatusOne) {
  struct Case {
    const char* what;
    QStringList arguments;
    QStringList environment;
    QString mentions;
  };
  // The last case pins that --version followed by another text is not answered: the start goes on
  // to the display check and ends with 1.
  const Case cases[] = {
      {"DISPLAY unset", {}, {}, "DISPLAY"},
      {"a display that is not there", {}, {"DISPLAY=:32109"}, ":32109"},
      {"wayland without a compositor", {}, {"QT_QPA_PLATFORM=wayland"}, "Wayland"},
      {"a Wayland session without compositor or X", {}, {"XDG_SESSION_TYPE=wayland"}, "Wayland"},
      // Other command-line texts are the program's command line as ever.
      {"a document to hand over", {"/tmp/notes.txt"}, {}, "DISPLAY"},
      {"--version among other texts", {"--version", "x"}, {}, "DISPLAY"},
  };
  for (const Case& c : cases) {
    const Ended run = Start(c.arguments, c.environment);
    EXPECT_EQ(run.status, 1) << c.what << ": " << run.err.toStdString();
    // One newline in all, together with the text ending in it, means exactly one complete line.
    EXPECT_EQ(run.err.count('\n'), 1) << c.what << ": " << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith('\n'));
    EXPECT_TRUE(run.err.contains(c.mentions)) << c.what << ": " << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("できません") || run.err.contains("ありません")) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
  }
}

// ---- The check itself ------------------------------------------------------------

class DisplayCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                             "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR"}) {
      // Only variables that were set are saved, so the others stay unset after the test.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    ASSERT_TRUE(runtime_.isValid());
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()).constData(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    // Cleared before the saved values return; otherwise a variable that only the test had set
    // would leak into the next one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
      ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    if (listener_ >= 0) ::close(listener_);
  }

  // A listening socket where a compositor would be.
  void FakeCompositor(const char* name) {
    const QByteArray path = QFile::encodeName(QDir(runtime_.path()).filePath(name));
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is never written, so the path stays terminated.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener_, 1), 0);
  }

  // Puts a program name in front as argv[0], so callers list only the real arguments. An empty
  // result means the start may go on; otherwise it is the message.
  static std::string Check(std::vector<const char*> arguments = {}) {
    arguments.insert(arguments.begin(), "vimbo-color");
    return MissingDisplay(static_cast<int>(arguments.size()), const_cast<char**>(arguments.data()));
  }

  QTemporaryDir runtime_;
  int listener_ = -1;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(DisplayCheck, PlatformsWithoutADisplayServerPass) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(Check(), "");
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  EXPECT_EQ(Check({"-platform", "offscreen"}), "") << "the argument goes before the variable";
  EXPECT_EQ(Check({"--platform", "minimal"}), "");
  // The same variable without an argument fails, which shows that the two passes above came from
  // the arguments.
  EXPECT_NE(Check(), "");
}

TEST_F(DisplayCheck, AReachableCompositorPassesAndAListFallsBack) {
  ::setenv("QT_QPA_PLATFORM", "wayland", 1);
  // The runtime folder holds no socket yet, so naming the platform alone is not enough.
  EXPECT_NE(Check(), "");
  FakeCompositor("wayland-7");
  ::setenv("WAYLAND_DISPLAY", "wayland-7", 1);
  // A bare name is looked up in XDG_RUNTIME_DIR, where the fake socket lies.
  EXPECT_EQ(Check(), "");
  ::setenv("WAYLAND_DISPLAY", QFile::encodeName(runtime_.filePath("wayland-7")).constData(), 1);
  EXPECT_EQ(Check(), "") << "an absolute socket path";

  // X11 first but missing: Qt goes on to Wayland.
  ::setenv("QT_QPA_PLATFORM", "xcb;wayland", 1);
  EXPECT_EQ(Check(), "");
  ::setenv("XDG_SESSION_TYPE", "wayland", 1);
  ::unsetenv("QT_QPA_PLATFORM");
  // No platform is named now; the session type alone leads to Wayland.
  EXPECT_EQ(Check(), "");
  ::unsetenv("XDG_SESSION_TYPE");
  // WAYLAND_DISPLAY still names the listening socket here, so that variable by itself does not
  // choose Wayland.
  EXPECT_NE(Check(), "") << "X11 by default, and DISPLAY is unset";
}

}  // namespace
}  // namespace vimbo::qt
