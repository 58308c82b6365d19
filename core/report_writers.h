// Reports written beside a run's normal output, fed one result at a time: the HTML page, JUnit XML
// for CI systems, a JSON summary, the result lines in a file. Each keeps counters and at most a
// bounded part of the details in memory; what must come before the details in the file (counts,
// the summary) is put in front at the end, the details waiting in a temporary file meanwhile. The
// file named is replaced only at the end, in one step.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/case_reader.h"
#include "core/check_run.h"
#include "core/report_html.h"

namespace tarvix_core {

// A report that cannot be written; the message names the path.
class BerichtsFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One report of a result as the reports show it (UTF-8).
struct BerichtsMeldung {
    long fehler = 0;
    std::string regel;
    std::vector<std::string> felder;
    long index = 1, lfdNr = 1;
    std::string text;  // the message text of the error number
};

// One case of a run: a batch line (zeile) or a case file (datei).
struct BerichtsFall {
    long zeile = 0;     // 0 for a case file
    std::string datei;  // the case file, empty for a batch line
    int status = 0;     // 0 passed, 1 failed the check, 2 unusable
    std::string jahr;   // the period as the case gave it; empty when not known
    std::string steuernummer;
    std::string grund;  // why the case was unusable
    std::vector<BerichtsMeldung> meldungen;
    std::string jsonZeile;  // the result line as written to standard output, without line end

    // A single case run with the whole result at hand: the HTML writer of a single case needs it.
    const FallErgebnis* ergebnis = nullptr;
    const Falldaten* eingabe = nullptr;
};

// The case from its result line ({"zeile": N, ...} or {"datei": P, ...}, a result document or
// a refusal with "fehler"); jahr is the period of the case, when known. A line that is no such
// JSON is counted as unusable.
BerichtsFall berichtsFallAusZeile(const std::string& jsonZeile, const std::string& jahr);

// The case from a check run in this process.
BerichtsFall berichtsFall(const FallErgebnis& e, const Falldaten& eingabe, std::string jsonZeile);

// The period of a case line or case file as text, read without checking the rest; "" when the
// text is no JSON object with a "zeitraum" of digits.
std::string zeitraumDerEingabe(const std::string& text);

// The counters of a run: cases by outcome, reports and cases per error number, cases per year.
class Zaehlung {
public:
    struct ProFehler {
        long meldungen = 0, faelle = 0;
        std::string text;
    };
    struct ProJahr {
        long faelle = 0, fehlerfrei = 0, fehlerhaft = 0, unbrauchbar = 0;
    };

    void zaehle(const BerichtsFall& f);

    long faelle = 0, fehlerfrei = 0, fehlerhaft = 0, unbrauchbar = 0;
    std::map<long, ProFehler> proFehler;
    std::map<std::string, ProJahr> proJahr;  // "" for cases whose period is not known
};

// The counts per error number for standard error: the n most frequent with their message, the
// rest in one line. German, one line each, ends with a line end.
std::string fehlerUebersicht(const Zaehlung& z, std::size_t n = 20);

// The summary as JSON: counts, per error number, per year, provenance.
std::string zusammenfassungJson(const Zaehlung& z, const Herkunft& h, const std::string& eingabe);

enum class BerichtsArt { html, junit, summary, jsonl };

// "html", "junit", "summary", "jsonl"; false for anything else.
bool leseBerichtsArt(const std::string& name, BerichtsArt& art);

// The details of at most this many failed or unusable cases go into an HTML batch report.
constexpr long kHoechsteHtmlDetails = 1000;

// A file written under a temporary name beside its place and moved there at the end, so an
// existing file is replaced in one step and a broken run leaves it as it was.
class AtomareDatei {
public:
    // Creates the temporary file; throws BerichtsFehler naming the path when it cannot.
    explicit AtomareDatei(const std::string& pfad);
    ~AtomareDatei();  // removes the temporary file unless abschliessen succeeded
    AtomareDatei(const AtomareDatei&) = delete;
    AtomareDatei& operator=(const AtomareDatei&) = delete;

    std::FILE* datei() { return datei_; }
    void schreibe(const std::string& text);
    // Closes the file and moves it into place; false with the reason when that failed.
    bool abschliessen(std::string& fehler);
    const std::string& pfad() const { return pfad_; }

private:
    std::string pfad_, temp_;
    std::FILE* datei_ = nullptr;
    bool fertig_ = false;
};

// A report fed the cases of a run in order.
class BerichtsSchreiber {
public:
    virtual ~BerichtsSchreiber() = default;
    virtual void fall(const BerichtsFall& f) = 0;
    // Writes the rest and puts the file in place; false with the reason (naming the path) when
    // that failed.
    virtual bool abschliessen(std::string& fehler) = 0;
};

// What a run is: one case (whose HTML report is the page of htmlBericht) or many (a batch, or
// several case files).
enum class Laufart { einzelfall, batch, dateien };

// Opens the report at pfad; eingabe names the input (the batch file, "<stdin>", or the case file).
// Throws BerichtsFehler, naming the path, when the file cannot be created.
std::unique_ptr<BerichtsSchreiber> oeffneBericht(BerichtsArt art, const std::string& pfad, Laufart lauf,
                                                 const std::string& eingabe, const Herkunft& h);

}  // namespace tarvix_core
