/*
 * Chooses a way to pick a colour from the environment and returns the result as a PickOutcome. In
 * a Wayland session a helper program is started with its standard output on a pipe; its exit
 * status tells picked, cancelled or failed, and its text carries the colour. Otherwise the work
 * goes to PickOnX11. An outcome starts as kFailed, so an early return needs to set at most a
 * message.
 */
#include "cli/screen_pick.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/portal_pick.h"

extern char** environ;

namespace vimbo::cli {
namespace {

// A variable set to the empty string counts as not set.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The helper beside this program (the build tree), else the installed one.
std::string HelperPath() {
  char self[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string beside(self, static_cast<std::size_t>(length));
    // Keeps the last slash: /opt/bin/vimbo-tags becomes /opt/bin/ plus the helper's name.
    beside = beside.substr(0, beside.rfind('/') + 1) + kPortalHelperName;
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  return std::string(kPortalHelperDir) + "/" + kPortalHelperName;
}

}  // namespace

PickOutcome PickFromScreen() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  if (Set("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0)) {
    return PickThroughPortal();
  }
  if (Set("DISPLAY")) return PickOnX11(nullptr);
  PickOutcome outcome;
  outcome.message = "no desktop to pick from: neither WAYLAND_DISPLAY nor DISPLAY is set";
  return outcome;
}

PickOutcome PickThroughPortal() {
  PickOutcome outcome;
  const std::string helper = HelperPath();
  int out[2];
  if (::pipe(out) != 0) {
    outcome.message = std::strerror(errno);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy onto standard output must come before the closes, which drop the pipe's original
  // descriptors in the child.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  char* argv[] = {const_cast<char*>(helper.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    // posix_spawn returns its error number, so errno is not consulted here.
    outcome.message = "cannot start " + helper + ": " + std::strerror(spawned);
    return outcome;
  }
  std::string answer;
  char buffer[256];
  // Zero means end of file, which comes only once every write end is closed, this process's own
  // included.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The helper has said why on the error output.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == kPortalFailed) return outcome;
  if (WEXITSTATUS(status) == kPortalCancelled) {
    outcome.kind = PickOutcome::Kind::kCancelled;
    return outcome;
  }
  int r = -1, g = -1, b = -1;
  // Output such as "10 128 128" gives the three conversions required.
  if (WEXITSTATUS(status) != 0 || std::sscanf(answer.c_str(), "%d %d %d", &r, &g, &b) != 3) {
    outcome.message = "the portal's helper gave no colour";
    return outcome;
  }
  outcome.kind = PickOutcome::Kind::kPicked;
  outcome.color = {r, g, b};
  return outcome;
}

}  // namespace vimbo::cli
