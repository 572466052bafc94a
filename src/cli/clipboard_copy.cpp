#include "cli/clipboard_copy.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

extern char** environ;

namespace vimbo::cli {

namespace {

// The keeper tells it has taken the clipboard within this time, or the copy
// counts as failed.
constexpr int kTakenWithinMs = 10000;

bool Has(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The desktop program beside this one (both are installed in one folder,
// and built in one), else the one on the PATH.
std::string KeeperProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path beside = self.parent_path() / "vimbo-color";
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return "vimbo-color";
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct Pipe {
  int read = -1, write = -1;
  bool Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~Pipe() {
    Close(read);
    Close(write);
  }
};

// Runs program (looked up on the PATH when it names no folder) without a
// shell, the text on its standard input and its standard error on
// /dev/null: a server of the clipboard keeps them open for as long as it
// serves, and whoever runs this command may wait for them to close. With
// ready, its standard output is a pipe and the copy is done when the
// program writes a byte there; else when the program ends with status 0.
std::string Run(const std::vector<std::string>& command, const std::vector<std::string>& addedEnv,
                const std::string& utf8, bool ready) {
  Pipe input, output;
  if (!input.Open() || (ready && !output.Open())) return std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.read, 0);
  if (ready) {
    posix_spawn_file_actions_adddup2(&actions, output.write, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, "/");

  std::vector<std::string> env;
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string_view entry(*v);
    const bool replaced =
        std::any_of(addedEnv.begin(), addedEnv.end(), [&](const std::string& added) {
          return entry.substr(0, entry.find('=') + 1) == added.substr(0, added.find('=') + 1);
        });
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), addedEnv.begin(), addedEnv.end());
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = command;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "cannot start " + command[0] + ": " + std::strerror(spawned);
  Pipe::Close(input.read);
  Pipe::Close(output.write);

  // A reader that has gone must not end this program with SIGPIPE.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  const bool written = WriteAll(input.write, utf8);
  ::sigaction(SIGPIPE, &previous, nullptr);
  Pipe::Close(input.write);

  bool taken = false;
  if (ready) {
    pollfd wait{output.read, POLLIN, 0};
    int polled;
    while ((polled = ::poll(&wait, 1, kTakenWithinMs)) < 0 && errno == EINTR) {
    }
    char byte = 0;
    taken = polled == 1 && ::read(output.read, &byte, 1) == 1;
    // The keeper serves on in a session of its own; when it ends, init
    // reaps it.
    if (taken) return written ? std::string() : "cannot hand the text over";
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (ready || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return command[0] + " could not take the clipboard";
  }
  return written ? std::string() : "cannot hand the text over";
}

}  // namespace

std::string CopyToClipboard(const std::string& utf8) {
  if (Has("WAYLAND_DISPLAY")) {
    return Run({"wl-copy", "--type", "text/plain;charset=utf-8"}, {}, utf8, false);
  }
  if (Has("DISPLAY")) {
    return Run({KeeperProgram(), "--keep-clipboard"},
               {"VIMBO_CLIPBOARD_KEEPER=1", "VIMBO_CLIPBOARD_TAKE=now"}, utf8, true);
  }
  return "no display to copy to (neither WAYLAND_DISPLAY nor DISPLAY is set)";
}

}  // namespace vimbo::cli
