/*
 * Keeps INI values in nested maps, from file name to section to key, and moves them between memory
 * and a folder. Constructing with a folder loads the known files through parse; after that, reads
 * and writes touch only the maps, and the disk changes when save writes a file out whole. An empty
 * ordner_ marks memory-only mode. Designations pass through dateiName first, so a bare name and a
 * path from configPath reach the same entry.
 */
#include "platform/vemoutil/ini_konfiguration.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vemo {

namespace service {
KonfigurationsService::~KonfigurationsService() = default;

namespace {
// Not owned: whoever installs a service must keep it alive while getService can hand it out. Null
// until one is set.
KonfigurationsService* installiert = nullptr;
}
KonfigurationsService* UtilServiceFactory::getService(int nummer) { return nummer == 1 ? installiert : nullptr; }
void UtilServiceFactory::setKonfigurationsService(KonfigurationsService* s) { installiert = s; }
}  // namespace service

namespace {
const char* const kDateien[] = {"zq.ini", "tdf.dii"};

// "SECTION.Key" splits at its first point; a key without a point lives in the unnamed section.
std::pair<VemoString, VemoString> teile(const VemoString& schluessel) {
    const auto p = schluessel.find('.');
    if (p == VemoString::npos) return {VemoString(), schluessel};
    // Later points stay in the key: "A.B.C" gives section "A" and key "B.C".
    return {schluessel.substr(0, p), schluessel.substr(p + 1)};
}

VemoString ohneRand(const VemoString& s) {
    // Counting "\r" as blank lets files with CRLF line ends read like those with LF. For "  a b
    // \r" a is 2 and e is 4, so three characters remain: "a b".
    const auto a = s.find_first_not_of(" \t\r");
    if (a == VemoString::npos) return VemoString();
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(a, e - a + 1);
}
}  // namespace

IniKonfiguration::IniKonfiguration() = default;

IniKonfiguration::IniKonfiguration(const VemoString& ordner) : ordner_(ordner) {
    struct stat st {};
    // An empty path fails here too, so memory-only mode comes only from the default constructor.
    if (::stat(ordner_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw KonfigurationsFehler(ordner_ + ": configuration folder does not exist");
    for (const char* name : kDateien) lade(name);
}

IniKonfiguration::~IniKonfiguration() = default;

void IniKonfiguration::lade(const VemoString& name) {
    const VemoString pfad = ordner_ + "/" + name;
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) {
        if (errno == ENOENT) return;  // a missing file is an empty one
        throw KonfigurationsFehler(pfad + ": " + std::strerror(errno));
    }
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw KonfigurationsFehler(pfad + ": cannot be read");
    std::ostringstream inhalt;
    inhalt << ein.rdbuf();
    // Only ein is checked: inserting an empty file sets the fail bit on inhalt, yet that file is
    // valid and has no values.
    if (ein.bad()) throw KonfigurationsFehler(pfad + ": cannot be read");
    dateien_[name] = parse(inhalt.str(), pfad);
}

IniKonfiguration::Sektionen IniKonfiguration::parse(const VemoString& text, const VemoString& name) {
    Sektionen s;
    VemoString sektion;
    std::istringstream ein(text);
    VemoString zeile;
    int nr = 0;
    while (std::getline(ein, zeile)) {
        ++nr;
        if (zeile.find('\0') != VemoString::npos)
            throw KonfigurationsFehler(name + ":" + std::to_string(nr) + ": malformed line");
        const VemoString z = ohneRand(zeile);
        // Comment marks count only at the start of a line; "k=v ; x" has the value "v ; x".
        if (z.empty() || z[0] == ';' || z[0] == '#') continue;
        if (z[0] == '[') {
            if (z.back() != ']' || z.size() < 3)
                throw KonfigurationsFehler(name + ":" + std::to_string(nr) + ": malformed section header");
            sektion = ohneRand(z.substr(1, z.size() - 2));
            // Creates the section even if no key follows, so an empty one survives saving. A
            // repeated header continues the earlier section.
            s[sektion];
            continue;
        }
        const auto gleich = z.find('=');
        if (gleich == VemoString::npos || gleich == 0)
            throw KonfigurationsFehler(name + ":" + std::to_string(nr) + ": expected key=value");
        const VemoString key = ohneRand(z.substr(0, gleich));
        if (key.empty()) throw KonfigurationsFehler(name + ":" + std::to_string(nr) + ": empty key");
        // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c". A repeated key keeps
        // its last value.
        s[sektion][key] = ohneRand(z.substr(gleich + 1));
    }
    return s;
}

VemoString IniKonfiguration::serialisiere(const Sektionen& sektionen) {
    VemoString aus;
    // The map sorts the unnamed section first, so its keys come before any header; after one they
    // would read back as part of that section.
    for (const auto& [name, werte] : sektionen) {
        if (!name.empty() || !werte.empty()) {
            if (!name.empty()) aus += "[" + name + "]\n";
        }
        for (const auto& [k, v] : werte) aus += k + "=" + v + "\n";
    }
    return aus;
}

VemoString IniKonfiguration::configPath(const VemoString& datei) {
    return ordner_.empty() ? datei : ordner_ + "/" + datei;
}

VemoString IniKonfiguration::dateiName(const VemoString& designation) const {
    if (ordner_.empty()) return designation;
    const VemoString prefix = ordner_ + "/";
    // Undoes configPath: with folder "/cfg", "/cfg/zq.ini" becomes "zq.ini".
    if (designation.compare(0, prefix.size(), prefix) == 0) return designation.substr(prefix.size());
    return designation;
}

VemoString IniKonfiguration::readValue(const VemoString& datei, const VemoString& schluessel,
                                       const VemoString& vorgabe) {
    // Looks up with find at each level, so reading never creates entries. A key stored with an
    // empty value returns that, not vorgabe.
    const auto d = dateien_.find(dateiName(datei));
    if (d == dateien_.end()) return vorgabe;
    const auto [sektion, key] = teile(schluessel);
    const auto s = d->second.find(sektion);
    if (s == d->second.end()) return vorgabe;
    const auto w = s->second.find(key);
    return w == s->second.end() ? vorgabe : w->second;
}

void IniKonfiguration::writeValue(const VemoString& datei, const VemoString& schluessel, const VemoString& wert) {
    const VemoString name = dateiName(datei);
    const auto [sektion, key] = teile(schluessel);
    // Creates file, section and key as needed; nothing reaches the disk before save.
    dateien_[name][sektion][key] = wert;
    schreibvorgaenge_.push_back({name, schluessel, wert});
}

void IniKonfiguration::save(const VemoString& datei) {
    if (ordner_.empty()) return;
    const VemoString name = dateiName(datei);
    const VemoString ziel = ordner_ + "/" + name;
    const VemoString inhalt = serialisiere(dateien_[name]);
    // In the target's folder because rename cannot cross file systems.
    VemoString temp = ziel + ".tmpXXXXXX";
    std::vector<char> muster(temp.begin(), temp.end());
    muster.push_back('\0');
    const int fd = ::mkstemp(muster.data());
    if (fd < 0) throw KonfigurationsFehler(ziel + ": cannot be saved: " + std::strerror(errno));
    const char* p = inhalt.data();
    std::size_t rest = inhalt.size();
    bool ok = true;
    while (rest > 0) {
        const ssize_t n = ::write(fd, p, rest);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // write may take only part: if 6 of 10 bytes go out, the next round sends the last 4.
        p += n;
        rest -= static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the final name on incomplete content.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    // mkstemp creates the file for its owner alone; other users could not read the configuration
    // after the rename.
    if (ok) ::chmod(muster.data(), 0644);
    if (!ok || ::rename(muster.data(), ziel.c_str()) != 0) {
        // Kept before unlink, which may overwrite errno.
        const int fehler = errno;
        ::unlink(muster.data());
        throw KonfigurationsFehler(ziel + ": cannot be saved: " + std::strerror(fehler));
    }
}

}  // namespace vemo
