// Reading a data file whole with the system's unbuffered reads.
#include "platform/vemoutil/data_file.h"

#if defined(_WIN32)
#include <cstdio>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vemo {

#if defined(_WIN32)
bool liesDatenDatei(const std::string& pfad, std::string& inhalt) {
    inhalt.clear();
    std::FILE* f = std::fopen(pfad.c_str(), "rb");
    if (f == nullptr) return false;
    // Unbuffered: each read goes straight into the text, a table in one or two reads.
    std::setvbuf(f, nullptr, _IONBF, 0);
    char puffer[16384];
    std::size_t n;
    while ((n = std::fread(puffer, 1, sizeof puffer, f)) > 0) inhalt.append(puffer, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

bool datenDateiDa(const std::string& pfad) {
    std::FILE* f = std::fopen(pfad.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}
#else
bool liesDatenDatei(const std::string& pfad, std::string& inhalt) {
    inhalt.clear();
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Straight into the text: a table in one read, and one more that finds the end (the C
    // library's unbuffered stream asked a third time).
    char puffer[16384];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, puffer, sizeof puffer);
        if (n > 0) {
            inhalt.append(puffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

bool datenDateiDa(const std::string& pfad) {
    // Opened for reading, as the tables are read: a file without read permission is not there.
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
#endif

}  // namespace vemo
