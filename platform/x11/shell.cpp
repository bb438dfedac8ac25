// Opening an address on Linux desktops, X11 and Wayland alike: xdg-open, started directly
// and not waited for. It is built for every Linux target; nothing in it speaks to X.
#include "../shell.h"

#include <sys/wait.h>
#include <cerrno>
#include <unistd.h>

namespace platform {

void OpenAddress(const std::string& address) {
  // Built before forking: after fork only async-signal-safe calls are allowed.
  char program[] = "xdg-open";
  std::string target = address;
  char* argv[] = {program, target.data(), nullptr};
  // Two forks, so that the opener is nobody's child here and leaves no zombie behind;
  // the middle process ends at once and is the only one waited for.
  const pid_t middle = fork();
  if (middle < 0) return;
  if (middle == 0) {
    const pid_t opener = fork();
    if (opener == 0) {
      setsid();
      execvp(program, argv);
      _exit(127);
    }
    _exit(0);
  }
  int status;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
