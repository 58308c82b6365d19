// The running program's file: the name it was started by, made absolute and resolved.
#include "platform/vemoutil/program_file.h"

#if !defined(_WIN32)
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace vemo {

namespace {
std::string ausProc() {
    std::vector<char> puffer(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", puffer.data(), puffer.size() - 1);
    return n > 0 ? std::string(puffer.data(), static_cast<std::size_t>(n)) : std::string();
}
}  // namespace

const std::string& programmDatei() {
    // The kernel hands every program the name it was started by (AT_EXECFN: the path execve was
    // given, relative to the folder the program starts in). Resolved, it is the file /proc/self/exe
    // names, but the first look into /proc costs a new process about 40 microseconds, a tenth of
    // a whole single-case run; a few lstat calls cost about one each. /proc is the fallback, for a
    // program whose file has gone or that was started by descriptor (fexecve).
    static const std::string datei = [] {
        const char* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
        if (name != nullptr && *name != '\0') {
            if (char* voll = ::realpath(name, nullptr)) {
                std::string s(voll);
                std::free(voll);
                if (s.rfind("/dev/fd/", 0) != 0 && s.rfind("/proc/", 0) != 0) return s;
            }
        }
        return ausProc();
    }();
    return datei;
}

}  // namespace vemo
#endif
