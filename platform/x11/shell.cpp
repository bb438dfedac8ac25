// Opening an address on Linux desktops, X11 and Wayland alike: xdg-open, started directly
// and not waited for. It is built for every Linux target; nothing in it speaks to X.
#include "../shell.h"

#include <sys/wait.h>
#include <cerrno>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// The environment the program was started with, taken before anything of it runs. The
// toolkit tells its windowing system some things through the environment, and some of them
// (on Wayland, that overlays get no window of their own) must hold while its windows live;
// the opener, and the browser or mail program it starts, get the user's environment instead.
const std::vector<std::string> startEnvironment = [] {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}();

}  // namespace

void OpenAddress(const std::string& address) {
  // Built before forking: after fork only async-signal-safe calls are allowed.
  char program[] = "xdg-open";
  std::string target = address;
  char* argv[] = {program, target.data(), nullptr};
  std::vector<std::string> entries = startEnvironment;
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Two forks, so that the opener is nobody's child here and leaves no zombie behind;
  // the middle process ends at once and is the only one waited for.
  const pid_t middle = fork();
  if (middle < 0) return;
  if (middle == 0) {
    const pid_t opener = fork();
    if (opener == 0) {
      setsid();
      execvpe(program, argv, envp.data());
      _exit(127);
    }
    _exit(0);
  }
  int status;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
