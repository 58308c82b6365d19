// The report writers: counters, the HTML batch page, JUnit XML, the JSON summary, the result lines.
#include "core/report_writers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text_report.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/text_encoding.h"
#include "platform/vemoutil/message_texts.h"

namespace tarvix_core {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Only exactly 1 takes the singular, so zero gives "0 Meldungen".
std::string meldungenWort(long n) { return std::to_string(n) + (n == 1 ? " Meldung" : " Meldungen"); }

// The words are also used to build the CSS classes of the batch page ("fall-unbrauchbar", "urteil
// fehlerhaft"), so changing one here means changing the style sheet in htmlKopf as well. A status
// other than 0 and 1 counts as unusable.
std::string statusWort(int status) { return status == 0 ? "fehlerfrei" : status == 1 ? "fehlerhaft" : "unbrauchbar"; }

// Where a case came from, for a person: "Zeile 12" or the file's path.
std::string fallName(const BerichtsFall& f) { return f.datei.empty() ? "Zeile " + std::to_string(f.zeile) : f.datei; }

// The fields of a report as the text report names them.
std::string betrifftText(const BerichtsMeldung& m) {
    // Returns plain text; the HTML and JUnit writers escape it. The marker for the whole return is
    // only noted in the loop and put at the end, wherever it stood in the list. Field A plus the
    // marker, with index 2 and running number 1, gives "A und die ganze Erklärung (Index 2, lfdNr
    // 1)".
    std::string felder;
    bool ganze = false;
    for (const auto& f : m.felder) {
        if (f == kGanzeErklaerungSchluessel) {
            ganze = true;
            continue;
        }
        felder += (felder.empty() ? "" : ", ") + f;
    }
    // No field, or the marker alone, ends here, without an index.
    if (felder.empty()) return "die ganze Erklärung";
    if (ganze) felder += " und die ganze Erklärung";
    if (!(m.index == 1 && m.lfdNr == 1) && !(m.index == -1 && m.lfdNr == -1))
        felder += " (Index " + std::to_string(m.index) + ", lfdNr " + std::to_string(m.lfdNr) + ")";
    return felder;
}

// Text as XML character data or attribute value. XML 1.0 allows no control characters besides
// tab, line end and carriage return, not even as references: they become U+FFFD.
std::string xmlText(const std::string& utf8) {
    // Goes byte by byte in a single pass; the bytes of multi-byte UTF-8 characters are 0x80 or
    // above and are copied unchanged.
    std::string aus;
    aus.reserve(utf8.size() + 16);
    for (const char z : utf8) {
        const unsigned char c = static_cast<unsigned char>(z);
        switch (z) {
            case '&': aus += "&amp;"; break;
            case '<': aus += "&lt;"; break;
            case '>': aus += "&gt;"; break;
            case '"': aus += "&quot;"; break;
            case '\'': aus += "&apos;"; break;
            // Tab, line end and carriage return are written as character references because an XML
            // parser turns the bare characters into spaces when it normalises an attribute value.
            // As references they survive in the message attributes.
            case '\t': aus += "&#9;"; break;
            case '\n': aus += "&#10;"; break;
            case '\r': aus += "&#13;"; break;
            default:
                if (c < 0x20)
                    aus += "\xEF\xBF\xBD";
                else
                    aus += z;
        }
    }
    return aus;
}

// "2026-12-25 03:49:42 UTC" as JUnit's timestamp wants it: "2026-12-25T03:49:42".
std::string isoZeit(const std::string& zeitpunkt) {
    // Keeps date and time and drops " UTC". A text shorter than 19 characters comes back
    // unchanged, since substr from position 0 accepts a length beyond the end.
    std::string s = zeitpunkt.substr(0, 19);
    if (s.size() == 19 && s[10] == ' ') s[10] = 'T';
    return s;
}

// A temporary file for the details that go after the summary; removed when closed.
class Zwischenablage {
public:
    // std::tmpfile may fail and give null. The constructor does not report that: the owner has to
    // ask bereit() before relying on the file, as both writers using this class do in their
    // constructors.
    Zwischenablage() : datei_(std::tmpfile()) {}
    ~Zwischenablage() {
        if (datei_ != nullptr) std::fclose(datei_);
    }
    // Not copyable, because two objects holding the same stream would both close it.
    Zwischenablage(const Zwischenablage&) = delete;
    Zwischenablage& operator=(const Zwischenablage&) = delete;

    bool bereit() const { return datei_ != nullptr; }
    void schreibe(const std::string& text) {
        // A short write is remembered instead of returned, so callers can write piece after piece
        // without checking; kopiereNach reports it at the end.
        if (datei_ != nullptr && std::fwrite(text.data(), 1, text.size(), datei_) != text.size()) fehler_ = true;
    }
    // Copies everything written so far to aus.
    bool kopiereNach(std::FILE* aus) {
        // Called once, after the last schreibe. False can also come after part of the text has
        // reached aus, so the caller must then give up the whole target file.
        if (datei_ == nullptr) return false;
        // C requires a flush or a repositioning between writing to a stream and reading from it;
        // going back to the start does this and also makes the copy begin with the first byte.
        if (std::fflush(datei_) != 0 || std::fseek(datei_, 0, SEEK_SET) != 0) return false;
        char puffer[65536];
        std::size_t n;
        while ((n = std::fread(puffer, 1, sizeof puffer, datei_)) > 0)
            if (std::fwrite(puffer, 1, n, aus) != n) return false;
        // fread returns 0 at the end of the file as well as on an error, so the error flag has to
        // be asked. An earlier failed write counts too: the copy would then lack a piece.
        return !fehler_ && std::ferror(datei_) == 0;
    }

private:
    std::FILE* datei_;
    bool fehler_ = false;
};

// Creates the file and fails with EEXIST when the name is taken, so two runs cannot end up writing
// into the same temporary file. Returns null on failure.
std::FILE* oeffneExklusiv(const std::string& pfad) {
#if defined(_WIN32)
    // Not inherited by the batch's worker processes: an open handle elsewhere would stop the
    // final rename (Windows renames no file that another process holds open).
    const int fd = ::_open(pfad.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, 0644);
    return fd < 0 ? nullptr : ::_fdopen(fd, "wb");
#else
    // O_CLOEXEC closes the descriptor in programs started while the report is open.
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    // fdopen takes over the descriptor only when it succeeds; after a failure it is still ours to
    // close.
    if (f == nullptr) ::close(fd);
    return f;
#endif
}

// Both branches replace an existing target. On Windows this needs the flag, since a plain move
// refuses a name that exists; POSIX rename replaces by itself.
bool ersetze(const std::string& von, const std::string& nach) {
#if defined(_WIN32)
    return ::MoveFileExA(von.c_str(), nach.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(von.c_str(), nach.c_str()) == 0;
#endif
}

// Goes into the names of temporary files, so that processes writing the same report at the same
// time use different ones.
long prozessNummer() {
#if defined(_WIN32)
    return static_cast<long>(::GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

}  // namespace

// Opens the temporary file at once, so a folder that cannot be written to shows up here as a
// BerichtsFehler and not after the last case. Nothing appears under pfad itself until abschliessen
// renames the file.
AtomareDatei::AtomareDatei(const std::string& pfad) : pfad_(pfad) {
    // The temporary file lies in the target's folder: only there is the final rename one step.
    int fehler = 0;
    // Only a name already taken is worth another try; other errors would come again with the next
    // name and end the loop. For "a.html" in process 4711 the tries are
    // "a.html.tarvix-4711-0.tmp", then "-1.tmp", up to "-99.tmp".
    for (int versuch = 0; versuch < 100 && datei_ == nullptr; ++versuch) {
        temp_ = pfad + ".tarvix-" + std::to_string(prozessNummer()) + "-" + std::to_string(versuch) + ".tmp";
        datei_ = oeffneExklusiv(temp_);
        // Read straight after the attempt, because later library calls may overwrite errno before
        // the message is built.
        fehler = errno;
        if (datei_ == nullptr && fehler != EEXIST) break;
    }
    if (datei_ == nullptr)
        throw BerichtsFehler(fuerMeldung(pfad, 400) + ": the report cannot be written: " + std::strerror(fehler));
}

// Everything short of a finished rename ends here: the stream is closed if still open and the
// temporary file removed, so the target keeps its former content. After a successful abschliessen
// the temporary name no longer exists and nothing is left to do.
AtomareDatei::~AtomareDatei() {
    if (fertig_) return;
    if (datei_ != nullptr) std::fclose(datei_);
    std::remove(temp_.c_str());
}

// The result of fwrite is not looked at here, because a failure stays in the stream's error flag,
// which abschliessen checks before the file may take its final name.
void AtomareDatei::schreibe(const std::string& text) {
    if (datei_ != nullptr) std::fwrite(text.data(), 1, text.size(), datei_);
}

// To be called once, after the last write: the stream is closed whatever comes of it, and a
// further call returns false. The target is replaced only after the error flag and the close were
// both good.
bool AtomareDatei::abschliessen(std::string& fehler) {
    const std::string name = fuerMeldung(pfad_, 400);
    if (datei_ == nullptr) {
        fehler = name + ": the report cannot be written";
        return false;
    }
    // Asked before fclose, since the stream cannot be used afterwards.
    const bool ok = std::ferror(datei_) == 0;
    const int e = errno;
    // Closing writes out what is still buffered, so a full disk may show only here. That is why
    // the rename waits for its result.
    const bool zu = std::fclose(datei_) == 0;
    // Keeps the destructor from closing the stream a second time when one of the steps below
    // fails.
    datei_ = nullptr;
    if (!ok || !zu) {
        fehler = name + ": the report cannot be written: " + std::strerror(e != 0 ? e : EIO);
        return false;
    }
    if (!ersetze(temp_, pfad_)) {
        fehler = name + ": the report cannot be put in place: " + std::strerror(errno);
        return false;
    }
    fertig_ = true;
    return true;
}

namespace {

// Reads what the reports show of a result line as the parser goes, without building the document:
// a batch line's fields are many and not shown.
class ErgebnisLeser : public json::json_sax_t {
public:
    explicit ErgebnisLeser(BerichtsFall& f) : f_(f) {}

    // A usable result line has either a verdict or a refusal at its top level. Without one of the
    // two, berichtsFallAusZeile treats the line as unreadable even if it is valid JSON.
    bool fertig() const { return ergebnis_ >= 0 || fehler_; }
    int ergebnis() const { return ergebnis_; }
    bool fehler() const { return fehler_; }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    // The parser hands over negative whole numbers here and the others in number_unsigned; both
    // lead to zahl, so the sign makes no difference to where a value goes.
    bool number_integer(json::number_integer_t z) override { return zahl(static_cast<long>(z)); }
    bool number_unsigned(json::number_unsigned_t z) override { return zahl(static_cast<long>(z)); }
    bool number_float(json::number_float_t, const std::string&) override { return true; }
    bool binary(json::binary_t&) override { return true; }
    // The place of a value follows from the stack alone: its size is the depth, and each object
    // level remembers its latest key. Strings at places not asked for are passed over.
    bool string(json::string_t& s) override {
        const std::size_t n = stapel_.size();
        if (n == 1 && stapel_[0].schluessel == "datei") f_.datei = s;
        // At the top level "fehler" is the text of a refusal. Inside a report the same key holds
        // the error number, which arrives in zahl instead.
        if (n == 1 && stapel_[0].schluessel == "fehler") {
            f_.grund = s;
            fehler_ = true;
        }
        if (inMeldung() && stapel_[2].schluessel == "regel") f_.meldungen.back().regel = s;
        if (inMeldung() && stapel_[2].schluessel == "text") f_.meldungen.back().text = s;
        // For {"meldungen":[{"felder":["A"]}]} the stack at "A" is object, array, object, array,
        // hence size 4 with "meldungen" at level 0 and "felder" at level 2.
        if (n == 4 && stapel_[0].schluessel == "meldungen" && stapel_[2].schluessel == "felder" && !stapel_[3].objekt)
            f_.meldungen.back().felder.push_back(s);
        if (n == 2 && stapel_[0].schluessel == "fallkennung" && stapel_[1].objekt &&
            stapel_[1].schluessel == "steuernummer")
            f_.steuernummer = s;
        return true;
    }
    bool start_object(std::size_t) override {
        // Each object directly inside the "meldungen" array starts a new report. The test looks at
        // the levels around the object, so it has to come before the push.
        if (stapel_.size() == 2 && stapel_[0].schluessel == "meldungen" && !stapel_[1].objekt)
            f_.meldungen.emplace_back();
        stapel_.push_back({true, std::string()});
        // Limits the nesting to 63 open levels. Returning false stops the parser, and the line
        // then counts as unreadable.
        return stapel_.size() < 64;
    }
    bool start_array(std::size_t) override {
        stapel_.push_back({false, std::string()});
        return stapel_.size() < 64;
    }
    bool end_object() override { return schliesse(); }
    bool end_array() override { return schliesse(); }
    bool key(json::string_t& k) override {
        // Overwrites the previous key of this level, so the stack holds the path to the value that
        // comes next.
        if (!stapel_.empty()) stapel_.back().schluessel = k;
        return true;
    }
    // Makes sax_parse return false instead of throwing on malformed text.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // One open object or array. For an array schluessel stays empty, as arrays have no keys.
    struct Ebene {
        bool objekt;
        std::string schluessel;  // the key last read at this level
    };

    // Inside one report of "meldungen", at its own level.
    bool inMeldung() const {
        // Three levels: the top object, the "meldungen" array and the report object. Values nested
        // deeper in a report do not count as its own.
        return stapel_.size() == 3 && stapel_[0].schluessel == "meldungen" && !stapel_[1].objekt && stapel_[2].objekt &&
               !f_.meldungen.empty();
    }
    // Stores the whole numbers the reports need: line number and verdict from the top level, error
    // number, index and running number from a report.
    bool zahl(long z) {
        if (stapel_.size() == 1 && stapel_[0].schluessel == "zeile") f_.zeile = z;
        // Verdicts other than 0 are folded into 1, so ergebnis() can serve directly as the status
        // of the case.
        if (stapel_.size() == 1 && stapel_[0].schluessel == "ergebnis") ergebnis_ = z == 0 ? 0 : 1;
        if (inMeldung()) {
            const std::string& k = stapel_[2].schluessel;
            if (k == "fehler") f_.meldungen.back().fehler = z;
            if (k == "index") f_.meldungen.back().index = z;
            if (k == "lfdNr") f_.meldungen.back().lfdNr = z;
        }
        return true;
    }
    bool schliesse() {
        if (!stapel_.empty()) stapel_.pop_back();
        return true;
    }

    BerichtsFall& f_;
    std::vector<Ebene> stapel_;
    // -1 means that no verdict has been read yet; fertig() relies on it.
    int ergebnis_ = -1;
    bool fehler_ = false;
};

}  // namespace

// Turns a result line back into a case for the reports. It does not throw for an unreadable line
// but returns a case of status 2 with a reason, so the line is still counted and shown.
BerichtsFall berichtsFallAusZeile(const std::string& jsonZeile, const std::string& jahr) {
    BerichtsFall f;
    // The whole line is kept, fields included, for the report that repeats the lines; only the
    // text handed to the parser is shortened.
    f.jsonZeile = jsonZeile;
    f.jahr = jahr;
    ErgebnisLeser leser(f);
    // A result line of ours has its many fields between the reports and "fallkennung": they are
    // cut out unread. Inside a JSON string every quote is escaped, so neither mark can stand there.
    const auto felder = jsonZeile.find("],\"felder\":{");
    // The cut keeps the "]" before the fields, drops the "}," after them and puts one comma
    // between. {"ergebnis":1,"meldungen":[],"felder":{"A":"1"},"fallkennung":{}} is read as
    // {"ergebnis":1,"meldungen":[],"fallkennung":{}}. If one of the marks is missing, the line is
    // parsed whole.
    const auto kennung = felder == std::string::npos ? felder : jsonZeile.find("},\"fallkennung\":", felder);
    const bool gelesen =
        kennung != std::string::npos
            ? json::sax_parse(jsonZeile.substr(0, felder + 1) + "," + jsonZeile.substr(kennung + 2), &leser)
            : json::sax_parse(jsonZeile, &leser);
    if (!gelesen || !leser.fertig() || leser.fehler()) {
        f.status = 2;
        // Reports collected before the reading broke off are dropped; otherwise they would enter
        // the counts per error number although the case itself counts as unusable.
        f.meldungen.clear();
        // A refusal that was read completely keeps its own text as the reason. In the other cases
        // there is no reliable reason, so a general one is put in.
        if (!gelesen || !leser.fehler()) f.grund = "the result line could not be read";
    } else {
        f.status = leser.ergebnis();
    }
    return f;
}

// The counterpart of berichtsFallAusZeile for a case checked directly, without going through JSON.
// The texts are converted to UTF-8, as the writers expect them.
BerichtsFall berichtsFall(const FallErgebnis& e, const Falldaten& eingabe, std::string jsonZeile) {
    BerichtsFall f;
    f.status = e.ergebnis == 0 ? 0 : 1;
    f.jahr = latin1NachUtf8(eingabe.zeitraum.getText());
    f.steuernummer = latin1NachUtf8(e.fall.getFallkennung().getSteuerNummer());
    for (const vemo::Meldung& m : e.meldungen.getMeldungen()) {
        BerichtsMeldung b;
        b.fehler = m.fehler;
        b.regel = latin1NachUtf8(m.regel);
        for (const auto& x : m.felder) b.felder.push_back(latin1NachUtf8(x));
        b.index = m.index;
        b.lfdNr = m.lfdNr;
        b.text = latin1NachUtf8(vemo::meldungsText(m.fehler));
        f.meldungen.push_back(std::move(b));
    }
    f.jsonZeile = std::move(jsonZeile);
    // Only the addresses are kept, for the writer of the single-case page. e and eingabe must
    // therefore live at least until that writer has had its call of fall.
    f.ergebnis = &e;
    f.eingabe = &eingabe;
    return f;
}

namespace {

// Reads a case only as far as its "zeitraum" at the top level, and stops there.
class ZeitraumLeser : public json::json_sax_t {
public:
    // Stays empty when the period is missing, has an unusable form or was not reached; the empty
    // text stands for an unknown period throughout the reports.
    std::string zeitraum;

    bool null() override { return wert(std::string()); }
    bool boolean(bool) override { return wert(std::string()); }
    // A period written as a number is turned into text, so 2024 and "2024" count under the same
    // period.
    bool number_integer(json::number_integer_t z) override { return wert(std::to_string(z)); }
    bool number_unsigned(json::number_unsigned_t z) override { return wert(std::to_string(z)); }
    bool number_float(json::number_float_t, const std::string&) override { return wert(std::string()); }
    bool string(json::string_t& s) override {
        // Only texts of one to eight digits are accepted. Others become empty, which keeps
        // arbitrary text from a case out of the list of periods.
        const bool ziffern = !s.empty() && s.size() <= 8 && s.find_first_not_of("0123456789") == std::string::npos;
        return wert(ziffern ? s : std::string());
    }
    bool binary(json::binary_t&) override { return wert(std::string()); }
    bool start_object(std::size_t) override { return oeffne(true); }
    bool end_object() override { return schliesse(); }
    bool start_array(std::size_t) override { return oeffne(false); }
    bool end_array() override { return schliesse(); }
    bool key(json::string_t& k) override {
        // A "zeitraum" deeper in the case is not the case's period, so the key counts at depth 1
        // only. Each further key resets the flag.
        gesucht_ = tiefe_ == 1 && k == "zeitraum";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // False ends the reading: the value is found (or the case is no object at all).
    bool wert(const std::string& w) {
        // Depth 0 means the whole text is a single value and no case. Stopping here and stopping
        // after a find look the same to the parser; the difference lies only in whether zeitraum
        // is filled.
        if (tiefe_ == 0) return false;
        if (!gesucht_) return true;
        zeitraum = w;
        return false;
    }
    bool oeffne(bool objekt) {
        if (tiefe_ == 0 && !objekt) return false;
        if (gesucht_ && tiefe_ == 1) return false;  // "zeitraum" holds an object or array
        ++tiefe_;
        // Cleared on the way in and out of nested values, so that nothing inside them is taken for
        // the period.
        gesucht_ = false;
        return true;
    }
    bool schliesse() {
        --tiefe_;
        gesucht_ = false;
        return true;
    }

    int tiefe_ = 0;
    bool gesucht_ = false;
};

}  // namespace

std::string zeitraumDerEingabe(const std::string& text) {
    // The period comes before the fields in any case that people or programs write: reading stops
    // there instead of building the whole case.
    ZeitraumLeser leser;
    // The return value is ignored on purpose: it is false after a successful find too, because the
    // reader stops the parser there. Faults in the text behind the period do not matter for the
    // same reason.
    json::sax_parse(text, &leser);
    return leser.zeitraum;
}

// Adds one case to the totals, to its period and to its error numbers. To be called once for each
// case; the writers that count each keep a Zaehlung of their own.
void Zaehlung::zaehle(const BerichtsFall& f) {
    ++faelle;
    ProJahr& j = proJahr[f.jahr];
    ++j.faelle;
    if (f.status == 0) ++fehlerfrei, ++j.fehlerfrei;
    if (f.status == 1) ++fehlerhaft, ++j.fehlerhaft;
    if (f.status == 2) ++unbrauchbar, ++j.unbrauchbar;
    // The error numbers already met in this case. A case with the errors 5, 5 and 7 adds two
    // reports but one case to number 5, and one of each to number 7.
    std::vector<long> gesehen;
    for (const BerichtsMeldung& m : f.meldungen) {
        ProFehler& p = proFehler[m.fehler];
        ++p.meldungen;
        // Takes the first text that is not empty, so a report without text does not hide one that
        // comes later.
        if (p.text.empty()) p.text = m.text;
        if (std::find(gesehen.begin(), gesehen.end(), m.fehler) == gesehen.end()) {
            gesehen.push_back(m.fehler);
            ++p.faelle;
        }
    }
}

namespace {

// Error numbers by how often they were reported, the most frequent first.
std::vector<std::pair<long, const Zaehlung::ProFehler*>> haeufigste(const Zaehlung& z) {
    // The list points into z and holds no copies; z must not change while it is in use.
    std::vector<std::pair<long, const Zaehlung::ProFehler*>> liste;
    for (const auto& [nr, p] : z.proFehler) liste.emplace_back(nr, &p);
    // A stable sort keeps numbers with equal counts in the order of proFehler, so the same counts
    // give the same list.
    std::stable_sort(liste.begin(), liste.end(),
                     [](const auto& a, const auto& b) { return a.second->meldungen > b.second->meldungen; });
    return liste;
}

}  // namespace

// Lists at most n error numbers and sums up the others in one closing line. With n = 0 that
// closing line is all that follows the heading.
std::string fehlerUebersicht(const Zaehlung& z, std::size_t n) {
    std::string aus = "Zusammenfassung: " + std::to_string(z.faelle) + " Fälle, " + std::to_string(z.fehlerfrei) +
                      " fehlerfrei, " + std::to_string(z.fehlerhaft) + " fehlerhaft, " + std::to_string(z.unbrauchbar) +
                      " unbrauchbar\n";
    const auto liste = haeufigste(z);
    if (liste.empty()) return aus + "keine Meldungen\n";
    aus += "Meldungen je Fehlernummer (Meldungen, Fälle, Fehlernummer, Meldungstext):\n";
    long restMeldungen = 0, restFaelle = 0;
    for (std::size_t i = 0; i < liste.size(); ++i) {
        const auto& [nr, p] = liste[i];
        if (i >= n) {
            restMeldungen += p->meldungen;
            restFaelle += p->faelle;
            continue;
        }
        // Holds the three numbers only, normally 31 characters; snprintf cuts what would not fit.
        // The message text may be of any length and is appended outside the buffer.
        char zeile[64];
        std::snprintf(zeile, sizeof zeile, "%10ld %10ld  %6ld  ", p->meldungen, p->faelle, nr);
        aus += zeile + (p->text.empty() ? std::string("(kein Meldungstext)") : p->text) + "\n";
    }
    if (liste.size() > n)
        aus += "weitere " + std::to_string(liste.size() - n) + " Fehlernummern mit zusammen " +
               meldungenWort(restMeldungen) + " in " + std::to_string(restFaelle) + " Fällen\n";
    return aus;
}

// Uses ordered_json so that the keys appear in the order they are set here instead of
// alphabetically. An unknown period, held as empty text, is written as null.
std::string zusammenfassungJson(const Zaehlung& z, const Herkunft& h, const std::string& eingabe) {
    ordered_json d;
    d["eingabe"] = eingabe;
    d["faelle"] = z.faelle;
    d["fehlerfrei"] = z.fehlerfrei;
    d["fehlerhaft"] = z.fehlerhaft;
    d["unbrauchbar"] = z.unbrauchbar;
    ordered_json fehler = ordered_json::array();
    for (const auto& [nr, p] : z.proFehler)
        fehler.push_back({{"fehler", nr}, {"text", p.text}, {"meldungen", p.meldungen}, {"faelle", p.faelle}});
    d["proFehler"] = std::move(fehler);
    ordered_json jahre = ordered_json::array();
    for (const auto& [jahr, j] : z.proJahr)
        jahre.push_back({{"zeitraum", jahr.empty() ? ordered_json(nullptr) : ordered_json(jahr)},
                         {"faelle", j.faelle},
                         {"fehlerfrei", j.fehlerfrei},
                         {"fehlerhaft", j.fehlerhaft},
                         {"unbrauchbar", j.unbrauchbar}});
    d["proJahr"] = std::move(jahre);
    d["herkunft"] = {{"programm", h.programm},
                     {"pluginDatei", h.pluginDatei},
                     {"dateiVersion", h.dateiVersion},
                     {"produktVersion", h.produktVersion},
                     {"zeitpunkt", h.zeitpunkt}};
    // The replace handler puts U+FFFD in place of bytes that are not valid UTF-8. With the default
    // handler dump would throw, and a single odd path could cost the whole summary.
    return d.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// The name must match exactly, in lower case. For an unknown name art keeps its value and the
// caller learns of it from the result alone. A new kind needs an entry here and a case in
// oeffneBericht.
bool leseBerichtsArt(const std::string& name, BerichtsArt& art) {
    static const std::pair<const char*, BerichtsArt> kArten[] = {{"html", BerichtsArt::html},
                                                                 {"junit", BerichtsArt::junit},
                                                                 {"summary", BerichtsArt::summary},
                                                                 {"jsonl", BerichtsArt::jsonl}};
    for (const auto& [n, a] : kArten)
        if (name == n) {
            art = a;
            return true;
        }
    return false;
}

namespace {

// The result lines as written to standard output.
class JsonlSchreiber : public BerichtsSchreiber {
public:
    // datei_ opens its temporary file here, so the constructor throws BerichtsFehler when the
    // report cannot be created.
    explicit JsonlSchreiber(const std::string& pfad) : datei_(pfad) {}
    void fall(const BerichtsFall& f) override { datei_.schreibe(f.jsonZeile + "\n"); }
    bool abschliessen(std::string& fehler) override { return datei_.abschliessen(fehler); }

private:
    AtomareDatei datei_;
};

class SummarySchreiber : public BerichtsSchreiber {
public:
    SummarySchreiber(const std::string& pfad, const std::string& eingabe, const Herkunft& h)
        : datei_(pfad), eingabe_(eingabe), herkunft_(h) {}
    // Cases are only counted; the document is put together in abschliessen, when the totals stand.
    void fall(const BerichtsFall& f) override { zaehlung_.zaehle(f); }
    bool abschliessen(std::string& fehler) override {
        datei_.schreibe(zusammenfassungJson(zaehlung_, herkunft_, eingabe_));
        return datei_.abschliessen(fehler);
    }

private:
    AtomareDatei datei_;
    std::string eingabe_;
    Herkunft herkunft_;
    Zaehlung zaehlung_;
};

// JUnit XML as CI systems read it: a testsuite per input, a testcase per case; a failed case has
// a <failure>, an unusable one an <error>. The suite's counts come first in the file, so the
// testcases wait in a temporary file until the end.
class JunitSchreiber : public BerichtsSchreiber {
public:
    JunitSchreiber(const std::string& pfad, Laufart lauf, const std::string& eingabe, const Herkunft& h)
        : datei_(pfad), lauf_(lauf), eingabe_(eingabe), herkunft_(h) {
        // When this throws, datei_ is already constructed, so its destructor runs and removes the
        // report's temporary file.
        if (!testfaelle_.bereit()) throw BerichtsFehler(fuerMeldung(pfad, 400) + ": no temporary file for the report");
    }

    // Counts the case and puts its XML aside. Memory use does not grow with the testcase texts,
    // since they go to the temporary file.
    void fall(const BerichtsFall& f) override {
        zaehlung_.zaehle(f);
        const std::string fall = testfall(f);
        // With case files every case becomes a complete suite right away, as its counts are known:
        // one test, with the comparisons giving 0 or 1 for failures and errors.
        if (lauf_ == Laufart::dateien)
            // Each case file is an input of its own.
            testfaelle_.schreibe(suiteAnfang(f.datei, 1, f.status == 1, f.status == 2) + fall + "  </testsuite>\n");
        else
            testfaelle_.schreibe(fall);
    }

    // Order matters: the totals, the opening of the common suite, the waiting testcases, then the
    // closing tags. The testcases are copied into the same stream that datei_ writes to, so they
    // land exactly between the two.
    bool abschliessen(std::string& fehler) override {
        std::FILE* aus = datei_.datei();
        datei_.schreibe("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"tarvix-check\" tests=\"" +
                        std::to_string(zaehlung_.faelle) + "\" failures=\"" + std::to_string(zaehlung_.fehlerhaft) +
                        "\" errors=\"" + std::to_string(zaehlung_.unbrauchbar) + "\">\n");
        // In the other kinds of run one suite encloses all cases. This condition and the one that
        // closes the suite below must stay the same, or the XML is no longer well formed.
        if (lauf_ != Laufart::dateien)
            datei_.schreibe(suiteAnfang(eingabe_, zaehlung_.faelle, zaehlung_.fehlerhaft, zaehlung_.unbrauchbar));
        if (aus != nullptr && !testfaelle_.kopiereNach(aus)) {
            fehler = fuerMeldung(datei_.pfad(), 400) + ": the report cannot be written";
            // Leaving without datei_.abschliessen means its destructor throws the half-written
            // file away and the former report stays.
            return false;
        }
        if (lauf_ != Laufart::dateien) datei_.schreibe("  </testsuite>\n");
        datei_.schreibe("</testsuites>\n");
        return datei_.abschliessen(fehler);
    }

private:
    // Leaves the <testsuite> open; the caller adds the testcases and the closing tag.
    std::string suiteAnfang(const std::string& name, long tests, long failures, long errors) const {
        return "  <testsuite name=\"" + xmlText(name) + "\" tests=\"" + std::to_string(tests) + "\" failures=\"" +
               std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" skipped=\"0\" timestamp=\"" +
               xmlText(isoZeit(herkunft_.zeitpunkt)) +
               "\">\n    <properties>\n      <property name=\"programm\" value=\"" + xmlText(herkunft_.programm) +
               "\"/>\n      <property name=\"pluginDatei\" value=\"" + xmlText(herkunft_.pluginDatei) +
               "\"/>\n      <property name=\"dateiVersion\" value=\"" + xmlText(herkunft_.dateiVersion) +
               "\"/>\n      <property name=\"produktVersion\" value=\"" + xmlText(herkunft_.produktVersion) +
               "\"/>\n    </properties>\n";
    }

    // The name is put together as plain text and escaped once as a whole. The class name groups
    // the cases by period, for instance "USt2A.2024", or "USt2A.unbekannt" without one.
    std::string testfall(const BerichtsFall& f) const {
        std::string name = fallName(f);
        if (!f.steuernummer.empty()) name += " (Steuernummer " + f.steuernummer + ")";
        std::string aus = "    <testcase name=\"" + xmlText(name) + "\" classname=\"" +
                          xmlText("USt2A." + (f.jahr.empty() ? std::string("unbekannt") : f.jahr)) + "\"";
        if (f.status == 0) return aus + "/>\n";
        aus += ">\n";
        if (f.status == 2) {
            aus += "      <error message=\"" + xmlText(f.grund) + "\" type=\"unbrauchbar\">" + xmlText(f.grund) +
                   "</error>\n";
        } else {
            // nummern becomes the short message attribute, for example "fehlerhaft: Fehler 5, 7",
            // and text the body with one line for each report. A failed case without reports still
            // gets its <failure>, saying "keine Meldung".
            std::string nummern, text;
            for (const BerichtsMeldung& m : f.meldungen) {
                nummern += (nummern.empty() ? "" : ", ") + std::to_string(m.fehler);
                text += "Fehler " + std::to_string(m.fehler) + " (" + betrifftText(m) + ") [Regel " +
                        regelKennung(m.fehler, f.jahr, m.regel) + "]: " + m.text + "\n";
            }
            const std::string kurz =
                "fehlerhaft: " + (nummern.empty() ? std::string("keine Meldung") : "Fehler " + nummern);
            aus += "      <failure message=\"" + xmlText(kurz) + "\" type=\"fehlerhaft\">" + xmlText(text) +
                   "</failure>\n";
        }
        return aus + "    </testcase>\n";
    }

    AtomareDatei datei_;
    Laufart lauf_;
    std::string eingabe_;
    Herkunft herkunft_;
    Zaehlung zaehlung_;
    Zwischenablage testfaelle_;
};

// Sorts a table by the column clicked: numbers by value (data-wert), text by the German collation;
// a second click on the same column turns the order round.
const char* const kSortierSkript = R"(<script>
document.querySelectorAll("table.sortierbar").forEach(function (tabelle) {
  tabelle.querySelectorAll("th").forEach(function (kopf, spalte) {
    kopf.classList.add("sortierbar");
    kopf.addEventListener("click", function () {
      var koerper = tabelle.tBodies[0], zeilen = Array.prototype.slice.call(koerper.rows);
      var ab = kopf.getAttribute("data-richtung") === "auf";
      kopf.setAttribute("data-richtung", ab ? "ab" : "auf");
      zeilen.sort(function (a, b) {
        var x = a.cells[spalte], y = b.cells[spalte], vx = x.getAttribute("data-wert"), vy = y.getAttribute("data-wert");
        var c = vx !== null && vy !== null ? Number(vx) - Number(vy) : x.textContent.localeCompare(y.textContent, "de");
        return ab ? -c : c;
      });
      zeilen.forEach(function (z) { koerper.appendChild(z); });
    });
  });
});
</script>
)";

// The script sorts by data-wert as a number. Without the attribute it would compare the visible
// text, where "10" comes before "9".
std::string zahlZelle(long n) {
    return "<td class=\"zahl\" data-wert=\"" + std::to_string(n) + "\">" + std::to_string(n) + "</td>";
}

// The page of a batch: the summary at the top, then one section per failed or unusable case, for
// the first kHoechsteHtmlDetails of them; the sections wait in a temporary file meanwhile.
class HtmlBatchSchreiber : public BerichtsSchreiber {
public:
    HtmlBatchSchreiber(const std::string& pfad, const std::string& eingabe, const Herkunft& h)
        : datei_(pfad), eingabe_(eingabe), herkunft_(h) {
        if (!abschnitte_.bereit()) throw BerichtsFehler(fuerMeldung(pfad, 400) + ": no temporary file for the report");
    }

    // Counting comes before both early returns, so the totals at the top also include the
    // error-free cases and those left out of the details.
    void fall(const BerichtsFall& f) override {
        zaehlung_.zaehle(f);
        if (f.status == 0) return;
        // Keeps the page at a size a browser can handle however many cases fail. Further cases are
        // only counted in ausgelassen_, which abschliessen mentions on the page.
        if (details_ >= kHoechsteHtmlDetails) {
            ++ausgelassen_;
            return;
        }
        // Also numbers the sections: the first shown case has the id "fall-1", whatever its line
        // in the input.
        ++details_;
        std::string a = "<section class=\"fall fall-" + statusWort(f.status) + "\" id=\"fall-" +
                        std::to_string(details_) + "\">\n<h3>" + htmlText(fallName(f));
        if (!f.steuernummer.empty()) a += ", Steuernummer " + htmlText(f.steuernummer);
        if (!f.jahr.empty()) a += ", Zeitraum " + htmlText(f.jahr);
        a += ": " + statusWort(f.status);
        if (f.status == 1) a += " (" + meldungenWort(static_cast<long>(f.meldungen.size())) + ")";
        a += "</h3>\n";
        if (f.status == 2) {
            a += "<p class=\"grund\">Der Fall konnte nicht geprüft werden: " + htmlText(f.grund) + "</p>\n";
        } else if (!f.meldungen.empty()) {
            a += "<table class=\"meldungen\">\n<tr><th class=\"zahl\">Fehler</th><th>Meldung</th><th>Regel</th>"
                 "<th>betrifft</th></tr>\n";
            for (const BerichtsMeldung& m : f.meldungen)
                a += "<tr class=\"meldung\"><td class=\"zahl fehlernummer\">" + std::to_string(m.fehler) + "</td><td>" +
                     (m.text.empty() ? std::string("<span class=\"hinweis\">kein Meldungstext</span>")
                                     : htmlText(m.text)) +
                     "</td><td class=\"regel\">" + htmlText(regelKennung(m.fehler, f.jahr, m.regel)) + "</td><td>" +
                     htmlText(betrifftText(m)) + "</td></tr>\n";
            a += "</table>\n";
        }
        a += "</section>\n";
        abschnitte_.schreibe(a);
    }

    // Writes the page in reading order: head and tables from the counts, the sections from the
    // temporary file, then script and foot.
    bool abschliessen(std::string& fehler) override {
        const Zaehlung& z = zaehlung_;
        // htmlKopf escapes its title, so eingabe_ goes in plain; in the heading below it has to be
        // escaped here.
        std::string s = htmlKopf("Plausibilitätsprüfung USt2A: " + eingabe_);
        s += "<h1>Plausibilitätsprüfung USt2A: " + htmlText(eingabe_) + "</h1>\n";
        // The worst outcome sets the colour: a single unusable case outweighs failed ones, and a
        // failed one outweighs all error-free ones.
        const char* klasse = z.unbrauchbar > 0 ? "unbrauchbar" : z.fehlerhaft > 0 ? "fehlerhaft" : "fehlerfrei";
        s += std::string("<div class=\"urteil ") + klasse + "\" id=\"ergebnis\">" + std::to_string(z.faelle) +
             (z.faelle == 1 ? " Fall" : " Fälle") + ": " + std::to_string(z.fehlerfrei) + " fehlerfrei, " +
             std::to_string(z.fehlerhaft) + " fehlerhaft, " + std::to_string(z.unbrauchbar) + " unbrauchbar</div>\n";
        s += "<table class=\"summe\" id=\"summe\">\n<tr><th>Fälle</th><th>fehlerfrei</th><th>fehlerhaft</th>"
             "<th>unbrauchbar</th></tr>\n<tr>" +
             zahlZelle(z.faelle) + zahlZelle(z.fehlerfrei) + zahlZelle(z.fehlerhaft) + zahlZelle(z.unbrauchbar) +
             "</tr>\n</table>\n";

        s += "<h2>Meldungen je Fehlernummer</h2>\n";
        if (z.proFehler.empty()) {
            s += "<p>Keine Meldungen.</p>\n";
        } else {
            // The split into thead and tbody is needed by the script: it reorders the rows of the
            // first tbody, and the heading row stays where it is.
            s += "<p class=\"hinweis\">Ein Klick auf eine Spalte sortiert nach ihr.</p>\n"
                 "<table class=\"sortierbar\" id=\"fehler\">\n<thead><tr><th class=\"zahl\">Fehler</th><th>Meldung</th>"
                 "<th class=\"zahl\">Meldungen</th><th class=\"zahl\">Fälle</th></tr></thead>\n<tbody>\n";
            for (const auto& [nr, p] : z.proFehler)
                s += "<tr>" + zahlZelle(nr) + "<td>" +
                     (p.text.empty() ? std::string("<span class=\"hinweis\">kein Meldungstext</span>")
                                     : htmlText(p.text)) +
                     "</td>" + zahlZelle(p.meldungen) + zahlZelle(p.faelle) + "</tr>\n";
            s += "</tbody>\n</table>\n";
        }

        s += "<h2>Fälle je Zeitraum</h2>\n<table class=\"sortierbar\" id=\"jahre\">\n<thead><tr><th>Zeitraum</th>"
             "<th class=\"zahl\">Fälle</th><th class=\"zahl\">fehlerfrei</th><th class=\"zahl\">fehlerhaft</th>"
             "<th class=\"zahl\">unbrauchbar</th></tr></thead>\n<tbody>\n";
        // The period cell has no data-wert, because it may read "unbekannt"; the column is
        // therefore sorted as text, which for years of four digits is the same order as by value.
        for (const auto& [jahr, j] : z.proJahr)
            s += "<tr><td>" + (jahr.empty() ? std::string("unbekannt") : htmlText(jahr)) + "</td>" +
                 zahlZelle(j.faelle) + zahlZelle(j.fehlerfrei) + zahlZelle(j.fehlerhaft) + zahlZelle(j.unbrauchbar) +
                 "</tr>\n";
        s += "</tbody>\n</table>\n";

        s += "<h2>Fehlerhafte und unbrauchbare Fälle</h2>\n";
        // Equals details_ + ausgelassen_, as every failed or unusable case went into one of the
        // two.
        const long alle = z.fehlerhaft + z.unbrauchbar;
        if (alle == 0) s += "<p>Keine.</p>\n";
        if (ausgelassen_ > 0)
            s += "<p class=\"ausgelassen\" id=\"ausgelassen\">Gezeigt werden die ersten " + std::to_string(details_) +
                 " von " + std::to_string(alle) + " fehlerhaften und unbrauchbaren Fällen; " +
                 std::to_string(ausgelassen_) + (ausgelassen_ == 1 ? " Fall ist" : " Fälle sind") +
                 " hier ausgelassen, in den Zahlen oben aber mitgezählt.</p>\n";
        // Has to be written before the copy, which appends to the same stream.
        datei_.schreibe(s);
        if (datei_.datei() != nullptr && !abschnitte_.kopiereNach(datei_.datei())) {
            fehler = fuerMeldung(datei_.pfad(), 400) + ": the report cannot be written";
            return false;
        }
        // Stands after the tables, because the script runs as soon as it is read and finds only
        // the elements already in the page.
        datei_.schreibe(kSortierSkript);
        // A batch may cover many periods, so both texts stay empty and htmlFuss leaves them out.
        datei_.schreibe(htmlFuss(herkunft_, std::string(), std::string()));
        return datei_.abschliessen(fehler);
    }

private:
    AtomareDatei datei_;
    std::string eingabe_;
    Herkunft herkunft_;
    Zaehlung zaehlung_;
    Zwischenablage abschnitte_;
    long details_ = 0, ausgelassen_ = 0;
};

// The page of one case: written from the whole result when the case comes.
class HtmlEinzelSchreiber : public BerichtsSchreiber {
public:
    HtmlEinzelSchreiber(const std::string& pfad, const Herkunft& h) : datei_(pfad), herkunft_(h) {}
    // Renders the page at once, while the result and the input that f points to are still there;
    // nothing of them is kept for abschliessen.
    void fall(const BerichtsFall& f) override {
        if (f.ergebnis != nullptr && f.eingabe != nullptr)
            datei_.schreibe(htmlBericht(*f.ergebnis, *f.eingabe, herkunft_));
        geschrieben_ = f.ergebnis != nullptr;
    }
    bool abschliessen(std::string& fehler) override {
        // A case that could not be checked gets no page; the place keeps what it had.
        if (!geschrieben_) return true;
        return datei_.abschliessen(fehler);
    }

private:
    AtomareDatei datei_;
    Herkunft herkunft_;
    bool geschrieben_ = false;
};

}  // namespace

// The writers open their files in their constructors, so a BerichtsFehler may come from here. The
// caller then passes every case to fall and ends with abschliessen; a writer destroyed without
// that leaves the target as it was. lauf selects between the two HTML pages and decides how JUnit
// groups its suites.
std::unique_ptr<BerichtsSchreiber> oeffneBericht(BerichtsArt art, const std::string& pfad, Laufart lauf,
                                                 const std::string& eingabe, const Herkunft& h) {
    switch (art) {
        case BerichtsArt::html:
            if (lauf == Laufart::einzelfall) return std::make_unique<HtmlEinzelSchreiber>(pfad, h);
            return std::make_unique<HtmlBatchSchreiber>(pfad, eingabe, h);
        case BerichtsArt::junit: return std::make_unique<JunitSchreiber>(pfad, lauf, eingabe, h);
        case BerichtsArt::summary: return std::make_unique<SummarySchreiber>(pfad, eingabe, h);
        case BerichtsArt::jsonl: return std::make_unique<JsonlSchreiber>(pfad);
    }
    // Reached only with a value outside the cases above.
    return nullptr;
}

}  // namespace tarvix_core
