// Reading a data file whole with the C library's unbuffered reads.
#include "platform/vemoutil/data_file.h"

#include <cstdio>

namespace vemo {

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

}  // namespace vemo
