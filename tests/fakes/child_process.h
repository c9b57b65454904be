#pragma once

#include <sys/types.h>

#include <functional>

namespace fakes {

// Runs `work` in a forked child and gives the child's pid. The child ends at
// once afterwards, with status 0 when `work` returned true. The parent must
// hold no open SQLite connection to a file the child uses.
pid_t RunInChild(const std::function<bool()>& work);

// The exit status of a child that ended normally, or -1.
int WaitForExit(pid_t child);

}  // namespace fakes
