// What parent and worker process say to each other, and the worker's side of it.
#include "core/worker_protocol.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>
#if defined(_WIN32)
#include <process.h>
#endif

#include "core/case_reader.h"

namespace tarvix_core {

namespace {

// Windows opens files in text mode unless told otherwise; a dump keeps its "\n" line ends.
#ifndef O_BINARY
#define O_BINARY 0
#endif

#if defined(_WIN32)
constexpr char kPfadTrenner = '\\';
#else
constexpr char kPfadTrenner = '/';
#endif

// The worker intercepts reads of this file and key in readValue, and the parent looks the same
// pair up in wendeVorgaengeAn to find the real folder.
const char* const kTdfDii = "tdf.dii";
const char* const kDumpPfad = "TEST.ENDSD_LOG_OUTPUT_PATH";

// Answers waiting in a worker go to the parent once they reach this many bytes.
constexpr std::size_t kSendenAb = 1u << 16;

// The length stands in front, so a value needs no escaping and may itself hold colons, digits or
// line ends: "a:b" becomes "3:a:b". liesFeld is the reverse.
void feld(std::string& aus, const std::string& wert) {
    aus += std::to_string(wert.size());
    aus += ':';
    aus += wert;
}

// Reads a field at pos; false when the text is malformed.
bool liesFeld(const std::string& text, std::size_t& pos, std::string& wert) {
    std::size_t n = 0;
    std::size_t p = pos;
    // Stops adding digits once n exceeds the whole text's length, so a long run of digits cannot
    // overflow n; the check below then rejects the field.
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && n <= text.size())
        n = n * 10 + static_cast<std::size_t>(text[p++] - '0');
    // p is known to be inside the text before the subtraction, which therefore cannot wrap around.
    // At least one digit is required: ":abc" is malformed, "0:" is an empty value.
    if (p == pos || p >= text.size() || text[p] != ':' || n > text.size() - p - 1) return false;
    wert.assign(text, p + 1, n);
    // pos moves only on success. With "3:abcS" and pos 0, p stops at 1, the value is "abc" and pos
    // becomes 5, the next record's letter.
    pos = p + 1 + n;
    return true;
}

bool istZahl(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of a dump file's name ("12.out" has 12), for the order in which a worker's dumps
// go to the parent; -1 for another name.
long dumpNummer(const std::string& name) {
    const std::string teil = name.substr(0, name.find('.'));
    if (!istZahl(teil)) return -1;
    // Nine digits fit a long of 32 bits; anything longer is sorted as INT_MAX instead of being
    // converted.
    return teil.size() > 9 ? INT_MAX : std::strtol(teil.c_str(), nullptr, 10);
}

// The next dump file's name in the folder, as the plug-in finds it (driver/dump.cpp, which the
// core cannot call): one more than the largest number there, 1 in an empty folder.
std::string naechsterDumpName(const std::string& ordner) {
    vemo::DirReader leser;
    std::vector<vemo::VemoString> namen;
    leser.getFiles(ordner, "*.*", namen);
    leser.clear();
    long naechste = 1;
    for (const vemo::VemoString& name : namen) {
        const vemo::VemoString teil = vemo::left(name, '.');
        if (!vemo::isNumeric(teil)) continue;
        const int wert = vemo::string2Int(teil);
        // A name at the top of the number range cannot be followed; it keeps its number.
        const long kandidat = wert < INT_MAX ? wert + 1L : static_cast<long>(INT_MAX);
        // The maximum makes the order of the listing irrelevant, and gaps are not filled: numbers
        // 3 and 7 give 8.
        naechste = std::max(naechste, kandidat);
    }
    return ordner + kPfadTrenner + vemo::int2String(static_cast<int>(naechste)) + ".out";
}

// As the plug-in writes a dump: never over an earlier file; a partly written one is removed.
void schreibeDump(const std::string& name, const std::string& inhalt) {
    // O_EXCL makes the open fail when the name has been taken since the folder was listed; that
    // dump is then dropped.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0644);
    if (fd < 0) return;  // the dump is a diagnostic aid: a folder that cannot be written costs it
    bool ok = true;
    // write may take fewer bytes than offered, so the loop goes on from what was written. An
    // interrupted call is repeated at the same offset; an empty dump skips the loop and leaves an
    // empty file.
    for (std::size_t geschrieben = 0; geschrieben < inhalt.size();) {
        const auto n = ::write(fd, inhalt.data() + geschrieben, inhalt.size() - geschrieben);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    // A write error may be reported only on closing, so a failed close counts as a partly written
    // dump too.
    if (::close(fd) != 0) ok = false;
    if (!ok) std::remove(name.c_str());
}

long prozessNummer() {
#if defined(_WIN32)
    return static_cast<long>(::_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

}  // namespace

void haengeStueckAn(std::string& aus, long erste, const std::string* anfang, const std::string* ende) {
    aus += "S " + std::to_string(erste) + " " + std::to_string(ende - anfang) + "\n";
    for (const std::string* z = anfang; z != ende; ++z) {
        aus += *z;
        aus += '\n';
    }
}

// Unlike a line of a chunk, the case is counted in bytes and may hold line ends. Nothing follows
// it: the next head starts directly after its last byte.
void haengeFallAn(std::string& aus, Antwortform form, long zeile, const std::string& fall) {
    aus += "F " + std::to_string(static_cast<int>(form)) + " " + std::to_string(zeile) + " " +
           std::to_string(fall.size()) + "\n";
    aus += fall;
}

// A refusal has no field of its own: it travels as status 3, and the reader turns that back into
// status 2 with abgelehnt set. A failed check with 20 bytes of text and no writes has the head "R
// 1 20 0\n".
void haengeAntwortAn(std::string& aus, const ZeilenAntwort& a) {
    aus += "R " + std::to_string(a.abgelehnt ? 3 : a.ausgang.status) + " " + std::to_string(a.ausgang.json.size()) +
           " " + std::to_string(a.schreibvorgaenge.size()) + "\n";
    aus += a.ausgang.json;
    aus += a.schreibvorgaenge;
}

// Works on a buffer that is still filling: pos and kopf change only for Ganz, so after
// Unvollstaendig the caller can repeat the call with more bytes. pos must not be beyond n.
Lesestand leseAntwortKopf(const char* p, std::size_t n, std::size_t& pos, AntwortKopf& kopf) {
    // "R S J K\n": the head is at most 64 bytes.
    const std::size_t rest = n - pos;
    const char* anfang = p + pos;
    // 65 bytes are 64 of head and its line end. Without a line end among them, more input cannot
    // complete the head, so it is malformed rather than incomplete.
    const auto* ende = static_cast<const char*>(std::memchr(anfang, '\n', std::min<std::size_t>(rest, 65)));
    if (ende == nullptr) return rest > 64 ? Lesestand::Fehlerhaft : Lesestand::Unvollstaendig;
    if (ende - anfang < 2 || anfang[0] != 'R' || anfang[1] != ' ') return Lesestand::Fehlerhaft;
    unsigned long long zahlen[3] = {0, 0, 0};
    const char* q = anfang + 2;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (q == ende || *q++ != ' ')) return Lesestand::Fehlerhaft;
        const char* von = q;
        // At most 12 digits are taken, which cannot overflow the 64-bit number; a thirteenth is
        // caught below as malformed.
        while (q < ende && *q >= '0' && *q <= '9' && q - von < 12)
            zahlen[i] = zahlen[i] * 10 + static_cast<unsigned>(*q++ - '0');
        if (q == von || (q < ende && *q >= '0' && *q <= '9')) return Lesestand::Fehlerhaft;
    }
    // The limits, 4 MiB of text and 64 MiB of writes, are checked before the wait for the data, so
    // a corrupt length is reported at once instead of being waited for. They also keep the sum
    // below small.
    if (q != ende || zahlen[0] > 3 || zahlen[1] > (4u << 20) || zahlen[2] > (64u << 20)) return Lesestand::Fehlerhaft;
    const std::size_t daten = static_cast<std::size_t>(ende - p) + 1;
    // For "R 1 5 3\n" at pos 0, daten is 8 and the answer is whole from 16 bytes on; pos then
    // becomes 16, where the next head begins.
    if (n - daten < zahlen[1] + zahlen[2]) return Lesestand::Unvollstaendig;
    kopf.status = zahlen[0] == 3 ? 2 : static_cast<int>(zahlen[0]);
    kopf.abgelehnt = zahlen[0] == 3;
    kopf.anfang = daten;
    kopf.json = static_cast<std::size_t>(zahlen[1]);
    kopf.vorgaenge = static_cast<std::size_t>(zahlen[2]);
    pos = daten + kopf.json + kopf.vorgaenge;
    return Lesestand::Ganz;
}

// Copies both parts out of the buffer, so the answer stays valid when the buffer is reused.
// Geprueft is set for a refusal as well: it says that the worker answered, not how.
Lesestand leseAntwort(const std::string& puffer, std::size_t& pos, ZeilenAntwort& antwort) {
    AntwortKopf k;
    const Lesestand stand = leseAntwortKopf(puffer.data(), puffer.size(), pos, k);
    if (stand != Lesestand::Ganz) return stand;
    antwort.abgelehnt = k.abgelehnt;
    antwort.ausgang.status = k.status;
    antwort.ausgang.json.assign(puffer, k.anfang, k.json);
    antwort.schreibvorgaenge.assign(puffer, k.anfang + k.json, k.vorgaenge);
    antwort.herkunft = ZeilenAntwort::Herkunft::Geprueft;
    return Lesestand::Ganz;
}

// ---- the worker's configuration service ----

KonfigAufzeichnung::KonfigAufzeichnung(vemo::IniKonfiguration& konfiguration) : konfiguration_(konfiguration) {}

KonfigAufzeichnung::~KonfigAufzeichnung() { raeumeAuf(); }

vemo::VemoString KonfigAufzeichnung::configPath(const vemo::VemoString& datei) {
    return konfiguration_.configPath(datei);
}

vemo::VemoString KonfigAufzeichnung::readValue(const vemo::VemoString& datei, const vemo::VemoString& schluessel,
                                               const vemo::VemoString& vorgabe) {
    // The file may be named bare or by its resolved path. The first such read makes the worker's
    // private folder, which later reads reuse; if it cannot be made, the configured value is
    // returned like any other.
    if (schluessel == kDumpPfad && (datei == kTdfDii || datei == konfiguration_.configPath(kTdfDii))) {
        if (dumpOrdner_.empty()) {
            const std::string ordner = arbeiterDumpOrdner(prozessNummer());
            std::error_code f;
            std::filesystem::create_directories(ordner, f);
            if (!f) dumpOrdner_ = ordner;
        }
        if (!dumpOrdner_.empty()) {
            // Tells nimmVorgaenge that this check may have written dumps; without the mark it does
            // not look into the folder.
            dumpGefragt_ = true;
            return dumpOrdner_;
        }
    }
    return konfiguration_.readValue(datei, schluessel, vorgabe);
}

// The write takes effect in the worker's own configuration and is also recorded for the parent,
// for example as "W7:tdf.dii3:KEY1:5".
void KonfigAufzeichnung::writeValue(const vemo::VemoString& datei, const vemo::VemoString& schluessel,
                                    const vemo::VemoString& wert) {
    konfiguration_.writeValue(datei, schluessel, wert);
    vorgaenge_ += 'W';
    feld(vorgaenge_, datei);
    feld(vorgaenge_, schluessel);
    feld(vorgaenge_, wert);
}

// Only recorded: the parent does the saving, when it reaches this record after the writes recorded
// before it.
void KonfigAufzeichnung::save(const vemo::VemoString& datei) {
    vorgaenge_ += 'S';
    feld(vorgaenge_, datei);
}

// Hands over all that was recorded since the last call and must run once after each check;
// otherwise one case's writes would travel with the next case's answer. Dumps come after the
// writes and saves.
std::string KonfigAufzeichnung::nimmVorgaenge() {
    if (dumpGefragt_) {
        dumpGefragt_ = false;
        // The dumps of this check, in the order of their numbers.
        std::vector<std::pair<long, std::filesystem::path>> dumps;
        std::error_code f;
        // The paths are collected first because files are removed below, which should not happen
        // under a running iteration. Errors end the loop through f instead of throwing.
        for (std::filesystem::directory_iterator it(dumpOrdner_, f), ende; !f && it != ende; it.increment(f))
            dumps.emplace_back(dumpNummer(it->path().filename().string()), it->path());
        // Sorted as numbers, so 2.out comes before 10.out; names without a number (-1) come first.
        std::sort(dumps.begin(), dumps.end());
        for (const auto& [nummer, pfad] : dumps) {
            std::ifstream ein(pfad, std::ios::binary);
            const std::string inhalt((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
            // Windows does not remove a file that is still open here.
            ein.close();
            // Removed so that the next check does not send the same dump again.
            std::filesystem::remove(pfad, f);
            vorgaenge_ += 'D';
            feld(vorgaenge_, inhalt);
        }
    }
    std::string v;
    v.swap(vorgaenge_);
    return v;
}

void KonfigAufzeichnung::raeumeAuf() {
    if (dumpOrdner_.empty()) return;
    std::error_code f;
    std::filesystem::remove_all(dumpOrdner_, f);
    // An empty name makes a second call do nothing and lets a later readValue make the folder
    // anew.
    dumpOrdner_.clear();
}

std::string arbeiterDumpOrdner(long prozess) {
    std::error_code f;
    std::filesystem::path basis = std::filesystem::temp_directory_path(f);
    if (f) basis = ".";
    return (basis / ("tarvix-dumps-" + std::to_string(prozess))).string();
}

// Needs only the process number, so it also works for a worker that was killed and never ran its
// destructor.
void entferneArbeiterDumpOrdner(long prozess) {
    std::error_code f;
    std::filesystem::remove_all(arbeiterDumpOrdner(prozess), f);
}

// Carries out the records in their order and stops at the first save that fails: the records after
// it are dropped, and the reason is returned.
std::string wendeVorgaengeAn(vemo::IniKonfiguration& k, const std::string& vorgaenge) {
    std::size_t pos = 0;
    // A batch makes the same few writes on every line: their texts keep their memory.
    thread_local std::string a, b, c;
    std::string fehler;
    while (pos < vorgaenge.size() && fehler.empty()) {
        const char art = vorgaenge[pos++];
        if (art == 'W' && liesFeld(vorgaenge, pos, a) && liesFeld(vorgaenge, pos, b) && liesFeld(vorgaenge, pos, c)) {
            k.writeValue(a, b, c);
        } else if (art == 'S' && liesFeld(vorgaenge, pos, a)) {
            try {
                k.save(a);
            } catch (const vemo::KonfigurationsFehler& f) {
                fehler = std::string("the configuration could not be saved: ") + f.what();
            }
        } else if (art == 'D' && liesFeld(vorgaenge, pos, a)) {
            // The real folder comes from the parent's configuration, with this text's earlier
            // writes applied. The dump is numbered anew there: a worker's 1.out may become 8.out.
            const std::string ordner = k.readValue(k.configPath(kTdfDii), kDumpPfad, "c:\\temp\\new");
            schreibeDump(naechsterDumpName(ordner), a);
        } else {
            break;  // the worker's own record: it cannot be malformed but for a fault of ours
        }
    }
    k.schreibvorgaengeLeeren();
    return fehler;
}

// ---- the worker's loop ----

int arbeiterDienst(ZeilenLeser& ein, const std::function<bool(const std::string&)>& sende, const ZeilePruefen& pruefe,
                   const FallBeantworten& beantworte) {
    // Returns 0 when the input ends between two requests, 3 when a head is malformed, data is cut
    // short or sending fails. aus is empty at the start of each turn.
    std::string kopf, zeile, aus;
    while (ein.naechste(kopf)) {
        long erste = 0, anzahl = 0;
        char rest = 0;
        if (!kopf.empty() && kopf[0] == 'F') {
            int form = -1;
            long nummer = 0;
            unsigned long laenge = 0;
            // The trailing %c matches only if something follows the length, so a count of exactly
            // 3 means a clean end of the head. The range check relies on Html being the highest
            // form.
            if (!beantworte || std::sscanf(kopf.c_str(), "F %d %ld %lu%c", &form, &nummer, &laenge, &rest) != 3 ||
                form < 0 || form > static_cast<int>(Antwortform::Html) || laenge > kHoechsteFallGroesse)
                return 3;
            if (!ein.liesBytes(laenge, zeile)) return 3;
            haengeAntwortAn(aus, beantworte(static_cast<Antwortform>(form), nummer, zeile));
            if (!sende(aus)) return 3;
            aus.clear();
            continue;
        }
        // An empty head also ends here, since nothing can be matched.
        if (std::sscanf(kopf.c_str(), "S %ld %ld%c", &erste, &anzahl, &rest) != 2 || anzahl < 0) return 3;
        for (long i = 0; i < anzahl; ++i) {
            if (!ein.naechste(zeile)) return 3;
            haengeAntwortAn(aus, pruefe(erste + i, zeile));
            // Small answers are gathered to save calls of sende, but a long chunk's answers still
            // leave in portions.
            if (aus.size() >= kSendenAb) {
                if (!sende(aus)) return 3;
                aus.clear();
            }
        }
        // The remainder must leave before the next head is read: the parent may be waiting for it
        // before it sends more.
        if (!aus.empty()) {
            if (!sende(aus)) return 3;
            aus.clear();
        }
    }
    return 0;
}

ZeilenAntwort pruefeImArbeiter(long nummer, const std::string& zeile, PluginHost& host, vemo::IniKonfiguration& k,
                               KonfigAufzeichnung& aufzeichnung) {
    ZeilenAntwort a;
    a.ausgang = bearbeiteZeile(nummer, zeile, host, k);
    // Taken after the check, so that the writes and dumps made during it travel with this line's
    // answer.
    a.schreibvorgaenge = aufzeichnung.nimmVorgaenge();
    return a;
}

// For a refused case the text is the message instead of a result, and abgelehnt carries the
// difference to the parent.
ZeilenAntwort beantworteImArbeiter(Antwortform form, long zeile, const std::string& fall, PluginHost& host,
                                   vemo::IniKonfiguration& k, KonfigAufzeichnung& aufzeichnung,
                                   const Herkunft& herkunft) {
    FallAntwort f = beantworteFall(fall, form, zeile, host, k, herkunft);
    ZeilenAntwort a;
    a.ausgang = {f.status, std::move(f.text)};
    a.abgelehnt = f.abgelehnt;
    a.schreibvorgaenge = aufzeichnung.nimmVorgaenge();
    return a;
}

}  // namespace tarvix_core
