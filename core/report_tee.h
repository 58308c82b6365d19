// Reports fed from a batch, in this process: a source that notes each line's period as the batch
// reads it and a sink that gives each result line to the reports before passing it on; and many
// case files checked as one batch, each file a line.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/batch.h"
#include "core/report_writers.h"

namespace tarvix_core {

// Where the result lines of a batch go besides the output: each report, and the counters (may be
// null) for the overview on standard error. abschluss, called once after the last line, puts the
// reports in place and prints the overview; false when a report could not be written.
struct BerichtsEmpfaenger {
    std::vector<BerichtsSchreiber*> berichte;
    Zaehlung* zaehlung = nullptr;
    std::function<bool()> abschluss;

    void fall(const BerichtsFall& f) const {
        for (BerichtsSchreiber* b : berichte) b->fall(f);
        if (zaehlung != nullptr) zaehlung->zaehle(f);
    }
};

// The lines of another source, each line's period noted in input order (results come back in
// that order, one per line): only the lines in flight are held.
class ZeitraumQuelle : public ZeilenQuelle {
public:
    explicit ZeitraumQuelle(ZeilenQuelle& innen) : innen_(innen) {}
    bool naechste(std::string& zeile, bool& zuLang) override;
    bool weitereBereit() override { return innen_.weitereBereit(); }
    int fehler() const override { return innen_.fehler(); }
    int wartbareDatei() const override { return innen_.wartbareDatei(); }
    // The period of the oldest line not yet answered ("" when not known), taken off the list.
    std::string naechsterZeitraum();

private:
    ZeilenQuelle& innen_;
    std::deque<std::string> zeitraeume_;
};

// Gives each result line to the receivers, then to the next sink.
class BerichtsSenke : public ErgebnisSenke {
public:
    BerichtsSenke(ErgebnisSenke& weiter, ZeitraumQuelle& quelle, const BerichtsEmpfaenger& empfaenger)
        : weiter_(weiter), quelle_(quelle), empfaenger_(empfaenger) {}
    bool zeile(long nummer, const ZeilenAusgang& ausgang) override;
    bool warten() override { return weiter_.warten(); }

private:
    ErgebnisSenke& weiter_;
    ZeitraumQuelle& quelle_;
    const BerichtsEmpfaenger& empfaenger_;
};

// A case file as a batch line: true with the line (and the period as the file gives it), or false
// with the refusal's text (naming the file) when the file cannot be used.
using FallAlsZeile = bool (*)(const std::string& datei, std::string& zeile, std::string& fehler, std::string& jahr);

// Whether several case files can go to worker processes here (a Windows worker is a new run of
// the program, which serves a batch only).
bool dateienMitArbeitern();

// Several case files checked as one batch with `jobs` worker processes: each file is one line; the
// result lines come out in order, with "datei": PATH in place of "zeile", as JSON Lines or (alsText)
// each file's text report under a line naming it, and go to the receivers too. A file that cannot
// be used gets its refusal; a refusal of the batch itself names the file in front. Returns the
// batch status (the receivers' abschluss is the caller's).
int dateienAlsBatch(const std::vector<std::string>& dateien, FallAlsZeile alsZeile, int jobs, Pruefumgebung& umgebung,
                    std::FILE* aus, bool alsText, const BerichtsEmpfaenger& empfaenger);

}  // namespace tarvix_core
