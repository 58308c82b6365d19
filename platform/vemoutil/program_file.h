// Where the running program's file lies, found without the /proc file system (POSIX systems).
#pragma once

#if !defined(_WIN32)
#include <string>

namespace vemo {

// The full name of the running program's file with every symbolic link resolved, as
// /proc/self/exe names it; "" when it cannot be found. Asked once per process.
const std::string& programmDatei();

}  // namespace vemo
#endif
