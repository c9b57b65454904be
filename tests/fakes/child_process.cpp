#include "fakes/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace fakes {

pid_t RunInChild(const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    bool succeeded = false;
    try {
      succeeded = work();
    } catch (...) {
      succeeded = false;
    }
    _exit(succeeded ? 0 : 1);
  }
  return child;
}

int WaitForExit(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace fakes
