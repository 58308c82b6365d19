// The configuration service over INI files: reading and saving zq.ini and tdf.dii with their
// comments and order kept, values escaped so that every value reads back as it was written.
#include "platform/vemoutil/ini_config.h"

#include "platform/case/short_copy.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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
std::pair<std::string_view, std::string_view> teile(const VemoString& schluessel) {
    const std::string_view s(schluessel);
    const auto p = s.find('.');
    if (p == std::string_view::npos) return {std::string_view(), s};
    return {s.substr(0, p), s.substr(p + 1)};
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
        case ERROR_BAD_NETPATH: return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return std::strerror(EACCES);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
        case ERROR_FILENAME_EXCED_RANGE: return std::strerror(ENAMETOOLONG);
        case ERROR_INVALID_NAME: return std::strerror(EINVAL);
        default: break;
    }
    char* text = nullptr;
    const DWORD n =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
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
    nachschlaege_.vergiss();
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
    while ((n = std::fread(puffer, 1, sizeof puffer, ein)) > 0 &&
           inhalt.size() <= static_cast<std::size_t>(kHoechsteGroesse))
        inhalt.append(puffer, n);
    const bool fehlerhaft = std::ferror(ein) != 0;
    const int fehler = errno;
    std::fclose(ein);
    if (fehlerhaft) throw KonfigurationsFehler(pfad + ": cannot be read: " + std::strerror(fehler));
    if (inhalt.size() > static_cast<std::size_t>(kHoechsteGroesse))
        throw KonfigurationsFehler(pfad + ": is larger than " + std::to_string(kHoechsteGroesse) + " bytes");
    dateien_[name] = IniDatei::lies(inhalt, pfad);
}

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

bool istSteuerzeichen(unsigned char c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// Whether the value goes in quotes: as it is it would read back as something else (a line break
// ends the line, blanks at the ends are trimmed, a leading quote opens the quoted form), or it
// holds another control character, which the file shows as an escape.
bool mussInAnfuehrung(const VemoString& wert) {
    if (wert.empty()) return false;
    if (wert.front() == '"' || wert.front() == ' ' || wert.front() == '\t' || wert.back() == ' ' || wert.back() == '\t')
        return true;
    for (const char c : wert)
        if (istSteuerzeichen(static_cast<unsigned char>(c))) return true;
    return false;
}

VemoString kodiere(const VemoString& wert) {
    if (!mussInAnfuehrung(wert)) return wert;
    static const char kHex[] = "0123456789ABCDEF";
    VemoString aus = "\"";
    for (const char c : wert) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': aus += "\\\\"; break;
            case '"': aus += "\\\""; break;
            case '\n': aus += "\\n"; break;
            case '\r': aus += "\\r"; break;
            case '\t': aus += "\\t"; break;
            default:
                if (istSteuerzeichen(b)) {
                    aus += "\\x";
                    aus += kHex[b >> 4];
                    aus += kHex[b & 0xF];
                } else {
                    aus += c;
                }
        }
    }
    return aus + "\"";
}

int hexWert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value a line's text after "=" (blanks trimmed) gives: a quoted value with valid escapes
// reads unescaped, anything else as it stands.
VemoString entschluessele(const VemoString& roh) {
    if (roh.size() < 2 || roh.front() != '"' || roh.back() != '"') return roh;
    VemoString aus;
    for (std::size_t i = 1; i + 1 < roh.size(); ++i) {
        const char c = roh[i];
        if (c == '"') return roh;
        if (c != '\\') {
            aus += c;
            continue;
        }
        if (i + 2 >= roh.size()) return roh;  // a backslash just before the closing quote
        switch (roh[++i]) {
            case '\\': aus += '\\'; break;
            case '"': aus += '"'; break;
            case 'n': aus += '\n'; break;
            case 'r': aus += '\r'; break;
            case 't': aus += '\t'; break;
            case 'x': {
                const int hoch = i + 3 < roh.size() ? hexWert(roh[i + 1]) : -1;
                const int tief = hoch >= 0 ? hexWert(roh[i + 2]) : -1;
                if (tief < 0) return roh;
                aus += static_cast<char>(hoch * 16 + tief);
                i += 2;
                break;
            }
            default: return roh;
        }
    }
    return aus;
}

// UTF-8 of ISO 8859-1 characters to ISO 8859-1; false for anything else.
bool ausUtf8(const VemoString& utf8, VemoString& latin1) {
    latin1.clear();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            latin1 += static_cast<char>(b);
            continue;
        }
        if ((b != 0xC2 && b != 0xC3) || i + 1 >= utf8.size()) return false;
        const auto f = static_cast<unsigned char>(utf8[++i]);
        if ((f & 0xC0) != 0x80) return false;
        latin1 += static_cast<char>(((b & 0x03) << 6) | (f & 0x3F));
    }
    return true;
}

// Whether a new section or key written as a line reads back as itself.
bool schreibbarerName(const VemoString& s, bool schluessel) {
    if (s.empty() || ohneRand(s) != s) return false;
    for (const char c : s)
        if (istSteuerzeichen(static_cast<unsigned char>(c)) || (schluessel && c == '=')) return false;
    return !schluessel || (s[0] != ';' && s[0] != '#' && s[0] != '[');
}

}  // namespace

IniDatei IniDatei::lies(const VemoString& text, const VemoString& name) {
    IniDatei d;
    std::size_t pos = 0;
    if (text.compare(0, 3, kBom) == 0) {
        d.utf8_ = true;
        pos = 3;
    }
    const auto erstesEnde = text.find('\n', pos);
    if (erstesEnde != VemoString::npos && erstesEnde > pos && text[erstesEnde - 1] == '\r') d.zeilenEnde_ = "\r\n";
    const auto fehler = [&](int nr, const char* was) {
        return KonfigurationsFehler(name + ":" + std::to_string(nr) + ": " + was);
    };
    const auto latin1 = [&](const VemoString& s, int nr) {
        if (!d.utf8_) return s;
        VemoString aus;
        if (!ausUtf8(s, aus)) throw fehler(nr, "not UTF-8 of ISO 8859-1 characters");
        return aus;
    };
    VemoString sektion;
    int nr = 0;
    while (pos < text.size()) {
        const auto ende = std::min(text.find('\n', pos), text.size());
        Zeile zeile;
        zeile.text = text.substr(pos, ende - pos);
        pos = ende + 1;
        ++nr;
        if (zeile.text.find('\0') != VemoString::npos) throw fehler(nr, "malformed line");
        const VemoString z = ohneRand(zeile.text);
        if (z.empty() || z[0] == ';' || z[0] == '#') {
            d.zeilen_.push_back(std::move(zeile));
            continue;
        }
        if (z[0] == '[') {
            if (z.back() != ']' || z.size() < 3) throw fehler(nr, "malformed section header");
            sektion = latin1(ohneRand(z.substr(1, z.size() - 2)), nr);
            d.werte_[sektion];
            zeile.art = Art::Sektion;
            zeile.sektion = sektion;
            d.zeilen_.push_back(std::move(zeile));
            continue;
        }
        const auto gleich = zeile.text.find('=');
        if (z[0] == '=' || gleich == VemoString::npos) throw fehler(nr, "expected key=value");
        const VemoString key = latin1(ohneRand(zeile.text.substr(0, gleich)), nr);
        if (key.empty()) throw fehler(nr, "empty key");
        const VemoString nachGleich = zeile.text.substr(gleich + 1);
        const auto wertAnfang = nachGleich.find_first_not_of(" \t");
        zeile.art = Art::Eintrag;
        zeile.sektion = sektion;
        zeile.schluessel = key;
        zeile.wert = entschluessele(latin1(ohneRand(nachGleich), nr));
        zeile.wertAnfang = gleich + 1 + (wertAnfang == VemoString::npos ? nachGleich.size() : wertAnfang);
        d.werte_[sektion][key] = zeile.wert;
        d.zeilen_.push_back(std::move(zeile));
    }
    return d;
}

VemoString* IniDatei::wertStelle(std::string_view sektion, std::string_view schluessel) {
    const auto s = werte_.find(sektion);
    if (s == werte_.end()) return nullptr;
    const auto w = s->second.find(schluessel);
    return w == s->second.end() ? nullptr : &w->second;
}

bool IniDatei::setze(std::string_view sektion, std::string_view schluessel, const VemoString& wert) {
    // Found by the pieces as given: a key written again, as every check writes its keys, makes no text.
    auto s = werte_.find(sektion);
    if (s == werte_.end()) s = werte_.emplace(VemoString(sektion), IniSektionen::mapped_type()).first;
    auto& werte = s->second;
    const auto w = werte.find(schluessel);
    if (w != werte.end()) {
        w->second = wert;
        return false;
    }
    werte.emplace(VemoString(schluessel), wert);
    neu_.emplace_back(VemoString(sektion), VemoString(schluessel));
    return true;
}

VemoString IniDatei::text(const VemoString& name) const {
    const auto alsText = [&](const VemoString& s) { return utf8_ ? latin1NachUtf8(s) : s; };
    const auto neueZeile = [&](const VemoString& sektion, const VemoString& key) {
        if (!schreibbarerName(key, true))
            throw KonfigurationsFehler(name + ": the key \"" + sektion + "." + key + "\" cannot be written");
        return alsText(key) + "=" + alsText(kodiere(werte_.at(sektion).at(key))) + zeilenEnde_;
    };
    // Where a section's new keys go: after its last key, else after its last header.
    std::map<VemoString, std::size_t> anker;
    std::map<std::pair<VemoString, VemoString>, std::size_t> letzte;  // the line whose value counts
    for (std::size_t i = 0; i < zeilen_.size(); ++i) {
        const Zeile& z = zeilen_[i];
        if (z.art == Art::Sonstiges) continue;
        if (z.art == Art::Eintrag) letzte[{z.sektion, z.schluessel}] = i;
        auto a = anker.find(z.sektion);
        if (a == anker.end() || z.art == Art::Eintrag || zeilen_[a->second].art == Art::Sektion) anker[z.sektion] = i;
    }
    std::map<VemoString, std::vector<VemoString>> neuIn;
    std::vector<VemoString> neueSektionen;
    for (const auto& [sektion, key] : neu_) {
        auto& liste = neuIn[sektion];
        if (liste.empty() && anker.count(sektion) == 0 && !sektion.empty()) {
            if (!schreibbarerName(sektion, false))
                throw KonfigurationsFehler(name + ": the section \"" + sektion + "\" cannot be written");
            neueSektionen.push_back(sektion);
        }
        liste.push_back(key);
    }

    VemoString aus = utf8_ ? kBom : "";
    // Keys of the unnamed section that no line holds go first, where that section is.
    if (anker.count(VemoString()) == 0)
        for (const VemoString& key : neuIn[VemoString()]) aus += neueZeile(VemoString(), key);
    for (std::size_t i = 0; i < zeilen_.size(); ++i) {
        const Zeile& z = zeilen_[i];
        const VemoString* wert = nullptr;
        if (z.art == Art::Eintrag && letzte[{z.sektion, z.schluessel}] == i) {
            wert = &werte_.at(z.sektion).at(z.schluessel);
            if (*wert == z.wert) wert = nullptr;
        }
        if (wert == nullptr) {
            aus += z.text;
        } else {
            // The key and the blanks around "=" as they were, the new value, the line's own end.
            aus += z.text.substr(0, z.wertAnfang);
            aus += alsText(kodiere(*wert));
            if (!z.text.empty() && z.text.back() == '\r') aus += '\r';
        }
        aus += '\n';
        if (z.art != Art::Sonstiges && anker.at(z.sektion) == i)
            for (const VemoString& key : neuIn[z.sektion]) aus += neueZeile(z.sektion, key);
    }
    for (const VemoString& sektion : neueSektionen) {
        aus += "[" + alsText(sektion) + "]" + zeilenEnde_;
        for (const VemoString& key : neuIn[sektion]) aus += neueZeile(sektion, key);
    }
    return aus;
}

VemoString IniKonfiguration::configPath(const VemoString& datei) {
    return ordner_.empty() ? kurzerText(datei) : imOrdner(datei);
}

[[gnu::noinline]] VemoString IniKonfiguration::imOrdner(const VemoString& datei) const {
    return ordner_ + kTrenner + datei;
}

const IniKonfiguration::Nachschlag* IniKonfiguration::Nachschlaege::finde(const VemoString& datei,
                                                                         const VemoString& schluessel) const {
    for (std::size_t i = 0; i < belegt; ++i) {
        const Nachschlag& n = eintraege[i];
        if (gleicherText(n.schluessel, schluessel) && gleicherText(n.datei, datei)) return &n;
    }
    return nullptr;
}

void IniKonfiguration::Nachschlaege::merke(const VemoString& datei, const VemoString& schluessel, VemoString* wert) {
    Nachschlag* n = nullptr;
    if (belegt < kAnzahl) {
        n = &eintraege[belegt++];
    } else {
        n = &eintraege[naechster];
        naechster = (naechster + 1) % kAnzahl;
    }
    n->datei.assign(datei);
    n->schluessel.assign(schluessel);
    n->wert = wert;
}

VemoString* IniKonfiguration::suche(const VemoString& datei, const VemoString& schluessel) {
    if (const Nachschlag* n = nachschlaege_.finde(datei, schluessel)) return n->wert;
    return sucheInDatei(datei, schluessel);
}

// A look-up not made before goes through the file's sections and keys, in a call of its own, so
// that one made before saves no registers for it.
[[gnu::noinline]] VemoString* IniKonfiguration::sucheInDatei(const VemoString& datei, const VemoString& schluessel) {
    VemoString* wert = nullptr;
    const auto d = dateien_.find(dateiNamensTeil(datei));
    if (d != dateien_.end()) {
        const auto [sektion, key] = teile(schluessel);
        wert = d->second.wertStelle(sektion, key);
    }
    nachschlaege_.merke(datei, schluessel, wert);
    return wert;
}

std::string_view IniKonfiguration::dateiNamensTeil(const VemoString& designation) const {
    const std::string_view d(designation);
    if (ordner_.empty()) return d;
    for (const char trenner : {kTrenner, '/'}) {
        if (d.size() > ordner_.size() && d.compare(0, ordner_.size(), ordner_) == 0 && d[ordner_.size()] == trenner)
            return d.substr(ordner_.size() + 1);
    }
    return d;
}

VemoString IniKonfiguration::dateiName(const VemoString& designation) const {
    return VemoString(dateiNamensTeil(designation));
}

VemoString IniKonfiguration::readValue(const VemoString& datei, const VemoString& schluessel,
                                       const VemoString& vorgabe) {
    const VemoString* w = suche(datei, schluessel);
    return kurzerText(w != nullptr ? *w : vorgabe);
}

// A key the file does not hold yet (in a file perhaps not there yet), in a call of its own.
[[gnu::noinline]] void IniKonfiguration::setzeNeu(std::string_view name, const VemoString& schluessel,
                                                 const VemoString& wert) {
    auto d = dateien_.find(name);
    if (d == dateien_.end()) d = dateien_.emplace(VemoString(name), IniDatei()).first;
    const auto [sektion, key] = teile(schluessel);
    d->second.setze(sektion, key, wert);
    // The key is new: a look-up that found none is no longer true.
    nachschlaege_.vergiss();
}

void IniKonfiguration::writeValue(const VemoString& datei, const VemoString& schluessel, const VemoString& wert) {
    const std::string_view name = dateiNamensTeil(datei);
    if (VemoString* w = suche(datei, schluessel)) {
        if (!gleicherText(*w, wert)) *w = wert;
    } else {
        setzeNeu(name, schluessel, wert);
    }
    // The entry takes the room of a spare one: a batch writes the same keys case after case, and
    // an entry taken again mostly holds them already.
    if (freieSchreibvorgaenge_.empty()) {
        schreibvorgaenge_.push_back({VemoString(name), schluessel, wert});
        return;
    }
    KonfigSchreibvorgang& e = freieSchreibvorgaenge_.back();
    if (e.datei.size() != name.size() || !gleicheBytes(e.datei.data(), name.data(), name.size())) e.datei.assign(name);
    if (!gleicherText(e.schluessel, schluessel)) e.schluessel.assign(schluessel);
    if (!gleicherText(e.wert, wert)) e.wert.assign(wert);
    schreibvorgaenge_.push_back(std::move(e));
    freieSchreibvorgaenge_.pop_back();
}

void IniKonfiguration::schreibvorgaengeLeeren() {
    for (auto e = schreibvorgaenge_.rbegin(); e != schreibvorgaenge_.rend(); ++e)
        freieSchreibvorgaenge_.push_back(std::move(*e));
    schreibvorgaenge_.clear();
}

namespace {

// "NAME.tmpPID-N", the name of a save's temporary file: the process id, then a number.
VemoString tempName(const VemoString& name, unsigned long pid, unsigned long nummer) {
    return name + ".tmp" + std::to_string(pid) + "-" + std::to_string(nummer);
}

// The process id in a temporary file name of the file name, or 0 for any other name.
unsigned long tempProzess(const VemoString& name, const VemoString& kandidat) {
    const VemoString anfang = name + ".tmp";
    if (kandidat.compare(0, anfang.size(), anfang) != 0) return 0;
    const auto ziffern = [](const VemoString& s) {
        return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == VemoString::npos;
    };
    const VemoString rest = kandidat.substr(anfang.size());
    const auto strich = rest.find('-');
    if (strich == VemoString::npos || !ziffern(rest.substr(0, strich)) || !ziffern(rest.substr(strich + 1))) return 0;
    return std::stoul(rest.substr(0, strich));
}

#if defined(_WIN32)
unsigned long eigenerProzess() { return ::GetCurrentProcessId(); }

// A process that cannot be opened for lack of rights is still there; only an id that names no
// process (or one that has ended) counts as gone.
bool prozessLebt(unsigned long pid) {
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    const bool lebt = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return lebt;
}

std::vector<VemoString> namenIn(const VemoString& ordner, const VemoString& muster) {
    std::vector<VemoString> namen;
    WIN32_FIND_DATAA eintrag;
    HANDLE h = ::FindFirstFileA((ordner + kTrenner + muster).c_str(), &eintrag);
    if (h == INVALID_HANDLE_VALUE) return namen;
    do namen.emplace_back(eintrag.cFileName);
    while (::FindNextFileA(h, &eintrag));
    ::FindClose(h);
    return namen;
}

void entferne(const VemoString& pfad) { ::DeleteFileA(pfad.c_str()); }
#else
unsigned long eigenerProzess() { return static_cast<unsigned long>(::getpid()); }

// A process of another user (EPERM) is still there; a zombie counts as there too.
bool prozessLebt(unsigned long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

std::vector<VemoString> namenIn(const VemoString& ordner, const VemoString&) {
    std::vector<VemoString> namen;
    DIR* d = ::opendir(ordner.c_str());
    if (d == nullptr) return namen;
    while (const dirent* e = ::readdir(d)) namen.emplace_back(e->d_name);
    ::closedir(d);
    return namen;
}

void entferne(const VemoString& pfad) { ::unlink(pfad.c_str()); }
#endif

}  // namespace

// A save that was ended between creating its temporary file and renaming it leaves the file
// behind. The file of a process that still runs may be a save in progress; the own process's
// files are its saves in progress too (another configuration object in this process), and a
// name of another form (such as one of an earlier version) has no process to ask.
void IniKonfiguration::entferneVerwaiste(const VemoString& name) const {
    const unsigned long ich = eigenerProzess();
    for (const VemoString& kandidat : namenIn(ordner_, name + ".tmp*")) {
        const unsigned long pid = tempProzess(name, kandidat);
        if (pid != 0 && pid != ich && !prozessLebt(pid)) entferne(ordner_ + kTrenner + kandidat);
    }
}

void IniKonfiguration::save(const VemoString& datei) {
    if (ordner_.empty()) return;
    const VemoString name = dateiName(datei);
    const VemoString ziel = ordner_ + kTrenner + name;
    // The file is read anew below (and may be made here): no look-up stays true.
    nachschlaege_.vergiss();
    IniDatei& ini = dateien_[name];
    const VemoString inhalt = ini.text(ziel);
    entferneVerwaiste(name);
    // The temporary file lies in the target's folder: a rename is atomic only within one volume.
    static unsigned long zaehler = 0;
    VemoString temp;
#if defined(_WIN32)
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int versuch = 0; h == INVALID_HANDLE_VALUE && versuch < 100; ++versuch) {
        temp = ordner_ + kTrenner + tempName(name, eigenerProzess(), ++zaehler);
        h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE)
        throw KonfigurationsFehler(ziel + ": cannot be saved: " + fehlerText(::GetLastError()));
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
    int fd = -1;
    for (int versuch = 0; fd < 0 && versuch < 100; ++versuch) {
        temp = ordner_ + kTrenner + tempName(name, eigenerProzess(), ++zaehler);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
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
    if (ok) ::chmod(temp.c_str(), 0644);
    if (!ok || ::rename(temp.c_str(), ziel.c_str()) != 0) {
        const int fehler = errno;
        ::unlink(temp.c_str());
        throw KonfigurationsFehler(ziel + ": cannot be saved: " + std::strerror(fehler));
    }
#endif
    // From now on the file as saved is the one whose lines a later save keeps.
    ini = IniDatei::lies(inhalt, ziel);
}

}  // namespace vemo
