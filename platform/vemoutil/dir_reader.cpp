#include <dirent.h>

#include "host/vemoutil.h"

namespace vemo {

DirReader::DirReader() = default;
DirReader::~DirReader() = default;

namespace {
// "*" matches any run of characters, "?" one character; "*.*" matches every name.
bool passt(const char* muster, const char* name) {
    if (*muster == '\0') return *name == '\0';
    if (*muster == '*') {
        for (const char* n = name;; ++n) {
            if (passt(muster + 1, n)) return true;
            if (*n == '\0') return false;
        }
    }
    if (*name == '\0') return false;
    if (*muster == '?' || *muster == *name) return passt(muster + 1, name + 1);
    return false;
}
}  // namespace

bool DirReader::getFiles(const VemoString& ordner, const VemoString& muster, std::vector<VemoString>& namen) {
    DIR* d = ::opendir(ordner.c_str());
    if (d == nullptr) return false;
    const bool alle = muster == "*.*";
    while (const dirent* e = ::readdir(d)) {
        const VemoString name = e->d_name;
        if (name == "." || name == "..") continue;
        if (alle || passt(muster.c_str(), name.c_str())) {
            namen_.push_back(name);
            namen.push_back(name);
        }
    }
    ::closedir(d);
    return true;
}

void DirReader::clear() { namen_.clear(); }

}  // namespace vemo
