#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#endif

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

// Every name of the folder, files and subfolders alike, with the same pattern rules on every
// platform: Windows' own matching ("*.*" also takes names without a point, short 8.3 names) is
// not used.
bool DirReader::getFiles(const VemoString& ordner, const VemoString& muster, std::vector<VemoString>& namen) {
    const bool alle = muster == "*.*";
    auto nimm = [&](const VemoString& name) {
        if (name == "." || name == "..") return;
        if (alle || passt(muster.c_str(), name.c_str())) {
            namen_.push_back(name);
            namen.push_back(name);
        }
    };
#if defined(_WIN32)
    if (ordner.empty()) return false;  // as opendir(""): no folder, not the current one
    VemoString suche = ordner;
    if (!suche.empty() && suche.back() != '\\' && suche.back() != '/') suche += '\\';
    suche += '*';
    WIN32_FIND_DATAA e;
    const HANDLE h = ::FindFirstFileA(suche.c_str(), &e);
    if (h == INVALID_HANDLE_VALUE) {
        // A folder that exists but holds nothing has at least "." and "..", except a drive's root.
        const DWORD art = ::GetFileAttributesA(ordner.c_str());
        return art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    do {
        nimm(e.cFileName);
    } while (::FindNextFileA(h, &e));
    ::FindClose(h);
#else
    DIR* d = ::opendir(ordner.c_str());
    if (d == nullptr) return false;
    while (const dirent* e = ::readdir(d)) nimm(e->d_name);
    ::closedir(d);
#endif
    return true;
}

void DirReader::clear() { namen_.clear(); }

}  // namespace vemo
