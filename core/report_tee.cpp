// Reports fed from a batch in this process, and many case files checked as one batch.
#include "core/report_tee.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/text_encoding.h"
#include "core/text_report.h"
#include "platform/vemoutil/console_output.h"

namespace tarvix_core {

using nlohmann::ordered_json;

bool ZeitraumQuelle::naechste(std::string& zeile, bool& zuLang) {
    if (!innen_.naechste(zeile, zuLang)) return false;
    zeitraeume_.push_back(zuLang ? std::string() : zeitraumDerEingabe(zeile));
    return true;
}

std::string ZeitraumQuelle::naechsterZeitraum() {
    if (zeitraeume_.empty()) return std::string();
    std::string z = std::move(zeitraeume_.front());
    zeitraeume_.pop_front();
    return z;
}

bool BerichtsSenke::zeile(long nummer, const ZeilenAusgang& ausgang) {
    empfaenger_.fall(berichtsFallAusZeile(ausgang.json, quelle_.naechsterZeitraum()));
    return weiter_.zeile(nummer, ausgang);
}

#if defined(_WIN32)
bool dateienMitArbeitern() { return false; }
#else
bool dateienMitArbeitern() { return true; }
#endif

namespace {

std::string einzeilig(const ordered_json& d) { return d.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

// What the batch does not know of a case file: why it could not be used, and its period.
struct DateiAngaben {
    std::string grund;  // empty when the file became a line
    std::string jahr;
};

// The case files as lines; a file that cannot be used is an empty line, which the batch answers
// as unusable and the sink replaces by the file's own refusal.
class DateiQuelle : public ZeilenQuelle {
public:
    DateiQuelle(const std::vector<std::string>& dateien, FallAlsZeile alsZeile)
        : dateien_(dateien), alsZeile_(alsZeile) {}
    bool naechste(std::string& zeile, bool& zuLang) override {
        zuLang = false;
        if (naechste_ == dateien_.size()) return false;
        DateiAngaben a;
        if (!alsZeile_(dateien_[naechste_], zeile, a.grund, a.jahr)) zeile.clear();
        angaben_.push_back(std::move(a));
        ++naechste_;
        return true;
    }
    bool weitereBereit() override { return true; }
    DateiAngaben naechsteAngaben() {
        DateiAngaben a = std::move(angaben_.front());
        angaben_.pop_front();
        return a;
    }

private:
    const std::vector<std::string>& dateien_;
    FallAlsZeile alsZeile_;
    std::size_t naechste_ = 0;
    std::deque<DateiAngaben> angaben_;
};

// Each result line with its file in place of its line number (or the file's text report), to the
// output and to the receivers.
class DateiErgebnisse : public ErgebnisSenke {
public:
    DateiErgebnisse(const std::vector<std::string>& dateien, DateiQuelle& quelle, std::FILE* aus, bool alsText,
                    const BerichtsEmpfaenger& empfaenger)
        : dateien_(dateien), quelle_(quelle), aus_(aus), alsText_(alsText), empfaenger_(empfaenger) {}

    bool zeile(long nummer, const ZeilenAusgang& ausgang) override {
        const std::string& datei = dateien_[static_cast<std::size_t>(nummer - 1)];
        const std::string name = datei == "-" ? "<stdin>" : datei;
        DateiAngaben angaben = quelle_.naechsteAngaben();
        std::string grund = std::move(angaben.grund);
        BerichtsFall f;
        if (grund.empty()) {
            f = berichtsFallAusZeile(ausgang.json, angaben.jahr);
            // A refusal of the batch names the file in front, as for a single case file.
            if (f.status == 2) grund = fuerMeldung(name, 400) + ": " + f.grund;
        }
        std::string text;
        if (grund.empty()) {
            const auto komma = ausgang.json.find(',');
            f.jsonZeile = "{\"datei\":" + einzeilig(ordered_json(name)) +
                          ausgang.json.substr(komma == std::string::npos ? ausgang.json.size() : komma);
            if (alsText_) {
                text = "Datei " + name + ":\n";
                for (const BerichtsMeldung& m : f.meldungen)
                    text += textMeldung(m.fehler, m.felder, m.index, m.lfdNr, m.regel, m.text);
                text += textErgebnis(f.status, f.meldungen.size());
            } else {
                text = f.jsonZeile + "\n";
            }
        } else {
            f = BerichtsFall();
            f.status = 2;
            f.grund = grund;
            f.jahr = angaben.jahr;
            f.jsonZeile = einzeilig(ordered_json{{"datei", name}, {"fehler", grund}});
            text = alsText_ ? "Datei " + name + ":\nErgebnis: unbrauchbar (" + grund + ")\n" : f.jsonZeile + "\n";
        }
        f.zeile = 0;
        f.datei = name;
        status_ = std::max(status_, f.status);
        if (!vemo::schreibeUtf8(aus_, text)) return false;
        empfaenger_.fall(f);
        return true;
    }
    bool warten() override { return std::fflush(aus_) == 0; }
    int status() const { return status_; }

private:
    const std::vector<std::string>& dateien_;
    DateiQuelle& quelle_;
    std::FILE* aus_;
    bool alsText_;
    const BerichtsEmpfaenger& empfaenger_;
    int status_ = 0;
};

}  // namespace

int dateienAlsBatch(const std::vector<std::string>& dateien, FallAlsZeile alsZeile, int jobs, Pruefumgebung& umgebung,
                    std::FILE* aus, bool alsText, const BerichtsEmpfaenger& empfaenger) {
    DateiQuelle quelle(dateien, alsZeile);
    DateiErgebnisse senke(dateien, quelle, aus, alsText, empfaenger);
    BatchOptionen optionen;
    optionen.jobs = jobs;
    int status = std::max(batchLauf(quelle, senke, optionen, umgebung), senke.status());
    if (std::fflush(aus) != 0) status = 2;
    return status;
}

}  // namespace tarvix_core
