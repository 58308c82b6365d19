#include "platform/vemoutil/ini_config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vemo {

namespace service {
KonfigurationsService::~KonfigurationsService() = default;

namespace {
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
    return {schluessel.substr(0, p), schluessel.substr(p + 1)};
}

VemoString ohneRand(const VemoString& s) {
    const auto a = s.find_first_not_of(" \t\r");
    if (a == VemoString::npos) return VemoString();
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(a, e - a + 1);
}

#if defined(_WIN32)
constexpr char kTrenner = '\\';

// The C runtime's stat refuses a folder name that ends in a separator ("conf\\"); Windows does not.
bool istOrdner(const VemoString& pfad) {
    const DWORD art = ::GetFileAttributesA(pfad.c_str());
    return art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The reason as the C runtime words it for the errors that have an errno (so that the message is
// the one of the Linux build), else as Windows words it.
VemoString fehlerText(DWORD fehler) {
    switch (fehler) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return std::strerror(EACCES);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::strerror(ENOSPC);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::strerror(ENAMETOOLONG);
        case ERROR_INVALID_NAME:
            return std::strerror(EINVAL);
        default:
            break;
    }
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, fehler, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    VemoString aus = n > 0 && text != nullptr ? ohneRand(VemoString(text, n)) : VemoString();
    if (text != nullptr) ::LocalFree(text);
    while (!aus.empty() && (aus.back() == '.' || aus.back() == '\n')) aus.pop_back();
    return aus.empty() ? "Windows error " + std::to_string(fehler) : aus;
}

// Another process (a second worker, a reader of the file) may hold the target open for a moment;
// Windows then refuses to replace it, where Linux would not.
bool ersetze(const VemoString& von, const VemoString& nach) {
    for (int versuch = 0;; ++versuch) {
        if (::MoveFileExA(von.c_str(), nach.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD fehler = ::GetLastError();
        if (versuch >= 50 || (fehler != ERROR_ACCESS_DENIED && fehler != ERROR_SHARING_VIOLATION)) {
            ::SetLastError(fehler);
            return false;
        }
        ::Sleep(20);
    }
}
#else
constexpr char kTrenner = '/';

bool istOrdner(const VemoString& pfad) {
    struct stat st {};
    return ::stat(pfad.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
#endif
}  // namespace

IniKonfiguration::IniKonfiguration() = default;

IniKonfiguration::IniKonfiguration(const VemoString& ordner) : ordner_(ordner) {
    if (!istOrdner(ordner_)) throw KonfigurationsFehler(ordner_ + ": configuration folder does not exist");
    for (const char* name : kDateien) lade(name);
}

IniKonfiguration::~IniKonfiguration() = default;

void IniKonfiguration::lade(const VemoString& name) {
    const VemoString pfad = ordner_ + kTrenner + name;
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) {
        const int fehler = errno;
#if !defined(_WIN32)
        // A link to nothing is not a missing file: saving would put a file in the link's place.
        struct stat link {};
        if (fehler == ENOENT && ::lstat(pfad.c_str(), &link) == 0)
            throw KonfigurationsFehler(pfad + ": is a symbolic link to a file that does not exist");
#endif
        if (fehler == ENOENT) return;  // a missing file is an empty one
        throw KonfigurationsFehler(pfad + ": " + std::strerror(fehler));
    }
    // Only a regular file holds a configuration: a folder would read as empty and a device might
    // never end.
    if (!S_ISREG(st.st_mode)) throw KonfigurationsFehler(pfad + ": is not a regular file");
    constexpr long long kHoechsteGroesse = 16LL << 20;
    if (static_cast<long long>(st.st_size) > kHoechsteGroesse)
        throw KonfigurationsFehler(pfad + ": is larger than " + std::to_string(kHoechsteGroesse) + " bytes");
    std::FILE* ein = std::fopen(pfad.c_str(), "rb");
    if (ein == nullptr) throw KonfigurationsFehler(pfad + ": " + std::strerror(errno));
    VemoString inhalt;
    char puffer[65536];
    std::size_t n;
    while ((n = std::fread(puffer, 1, sizeof puffer, ein)) > 0 && inhalt.size() <= static_cast<std::size_t>(kHoechsteGroesse))
        inhalt.append(puffer, n);
    const bool fehlerhaft = std::ferror(ein) != 0;
    const int fehler = errno;
    std::fclose(ein);
    if (fehlerhaft) throw KonfigurationsFehler(pfad + ": cannot be read: " + std::strerror(fehler));
    if (inhalt.size() > static_cast<std::size_t>(kHoechsteGroesse))
        throw KonfigurationsFehler(pfad + ": is larger than " + std::to_string(kHoechsteGroesse) + " bytes");
    dateien_[name] = parse(inhalt, pfad);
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
        if (z.empty() || z[0] == ';' || z[0] == '#') continue;
        if (z[0] == '[') {
            if (z.back() != ']' || z.size() < 3)
                throw KonfigurationsFehler(name + ":" + std::to_string(nr) + ": malformed section header");
            sektion = ohneRand(z.substr(1, z.size() - 2));
            s[sektion];
            continue;
        }
        const auto gleich = z.find('=');
        if (gleich == VemoString::npos || gleich == 0)
            throw KonfigurationsFehler(name + ":" + std::to_string(nr) + ": expected key=value");
        const VemoString key = ohneRand(z.substr(0, gleich));
        if (key.empty()) throw KonfigurationsFehler(name + ":" + std::to_string(nr) + ": empty key");
        s[sektion][key] = ohneRand(z.substr(gleich + 1));
    }
    return s;
}

VemoString IniKonfiguration::serialisiere(const Sektionen& sektionen) {
    VemoString aus;
    for (const auto& [name, werte] : sektionen) {
        if (!name.empty() || !werte.empty()) {
            if (!name.empty()) aus += "[" + name + "]\n";
        }
        for (const auto& [k, v] : werte) aus += k + "=" + v + "\n";
    }
    return aus;
}

VemoString IniKonfiguration::configPath(const VemoString& datei) {
    return ordner_.empty() ? datei : ordner_ + kTrenner + datei;
}

VemoString IniKonfiguration::dateiName(const VemoString& designation) const {
    if (ordner_.empty()) return designation;
    for (const char trenner : {kTrenner, '/'}) {
        const VemoString prefix = ordner_ + trenner;
        if (designation.compare(0, prefix.size(), prefix) == 0) return designation.substr(prefix.size());
    }
    return designation;
}

VemoString IniKonfiguration::readValue(const VemoString& datei, const VemoString& schluessel,
                                       const VemoString& vorgabe) {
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
    dateien_[name][sektion][key] = wert;
    schreibvorgaenge_.push_back({name, schluessel, wert});
}

void IniKonfiguration::save(const VemoString& datei) {
    if (ordner_.empty()) return;
    const VemoString name = dateiName(datei);
    const VemoString ziel = ordner_ + kTrenner + name;
    const VemoString inhalt = serialisiere(dateien_[name]);
#if defined(_WIN32)
    // The temporary file lies in the target's folder: a rename is atomic only within one volume.
    static unsigned long zaehler = 0;
    VemoString temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int versuch = 0; h == INVALID_HANDLE_VALUE && versuch < 100; ++versuch) {
        temp = ziel + ".tmp" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++zaehler);
        h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) throw KonfigurationsFehler(ziel + ": cannot be saved: " + fehlerText(::GetLastError()));
    const char* p = inhalt.data();
    std::size_t rest = inhalt.size();
    bool ok = true;
    while (ok && rest > 0) {
        DWORD n = 0;
        const DWORD stueck = rest > (1u << 30) ? (1u << 30) : static_cast<DWORD>(rest);
        ok = ::WriteFile(h, p, stueck, &n, nullptr) != 0 && n > 0;
        p += n;
        rest -= n;
    }
    if (ok) ok = ::FlushFileBuffers(h) != 0;
    DWORD fehler = ok ? ERROR_SUCCESS : ::GetLastError();
    if (!::CloseHandle(h) && ok) {
        ok = false;
        fehler = ::GetLastError();
    }
    if (ok && !ersetze(temp, ziel)) {
        ok = false;
        fehler = ::GetLastError();
    }
    if (!ok) {
        ::DeleteFileA(temp.c_str());
        throw KonfigurationsFehler(ziel + ": cannot be saved: " + fehlerText(fehler));
    }
#else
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
        p += n;
        rest -= static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) ::chmod(muster.data(), 0644);
    if (!ok || ::rename(muster.data(), ziel.c_str()) != 0) {
        const int fehler = errno;
        ::unlink(muster.data());
        throw KonfigurationsFehler(ziel + ": cannot be saved: " + std::strerror(fehler));
    }
#endif
}

}  // namespace vemo
