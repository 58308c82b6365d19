// One case answered in the form a front end asks for, each form by the core's own writer.
#include "core/answer_form.h"

#include "core/batch.h"
#include "core/case_reader.h"
#include "core/check_run.h"
#include "core/json_reader.h"
#include "core/library_loader.h"
#include "core/text_encoding.h"
#include "core/text_report.h"

namespace tarvix_core {

namespace {

// Sets no status: the default of 2 in FallAntwort already marks the case as not usable.
FallAntwort abgelehnt(std::string meldung) {
    FallAntwort a;
    a.abgelehnt = true;
    a.text = std::move(meldung);
    return a;
}

}  // namespace

std::string jsonFehlerText(const std::string& meldung, std::size_t zeile, std::size_t spalte) {
    if (zeile == 0) return meldung;
    return "line " + std::to_string(zeile) + ", column " + std::to_string(spalte) + ": " + meldung;
}

FallAntwort beantworteFall(const std::string& fall, Antwortform form, long zeile, PluginHost& host,
                           vemo::IniKonfiguration& konfiguration, const Herkunft& herkunft) {
    // This form returns early because bearbeiteZeile reads, checks and turns exceptions into an
    // error line by itself; herkunft plays no part in it.
    if (form == Antwortform::Zeile) {
        // The batch line, refusals included, byte for byte; a line of status 2 is never a check.
        FallAntwort a;
        a.status = bearbeiteZeile(zeile, fall, host, konfiguration, a.text);
        a.abgelehnt = a.status == 2;
        return a;
    }
    Falldaten daten;
    try {
        leseFallText(fall, daten);
    } catch (const JsonFehler& f) {
        return abgelehnt(jsonFehlerText(f.what(), f.zeile(), f.spalte()));
    } catch (const EingabeFehler& f) {
        return abgelehnt(f.what());
    }
    std::unique_ptr<FallErgebnis> e;
    // Handlers are tried in order, so the specific types must stay ahead of std::exception, which
    // would otherwise take those derived from it and lose their own wording. Each one ends in a
    // refusal, so e is set whenever the code below is reached.
    try {
        e = pruefe(host, konfiguration, daten);
    } catch (const NichtRegistriert& f) {
        return abgelehnt(f.what());
    } catch (const LadeFehler& f) {
        return abgelehnt("cannot load the plug-in: " + fuerMeldung(f.what(), 400));
    } catch (const vemo::KonfigurationsFehler& f) {
        return abgelehnt(std::string("the configuration could not be saved: ") + f.what());
    } catch (const std::exception& f) {
        return abgelehnt("the check stopped with an error: " + fuerMeldung(f.what(), 200));
    } catch (...) {
        return abgelehnt("the check stopped with an unknown error");
    }
    FallAntwort a;
    // Any ergebnis other than 0 counts as failed; status 2 is left to refusals.
    a.status = e->ergebnis == 0 ? 0 : 1;
    if (form == Antwortform::Dokument) {
        ergebnisDokumentText(*e, false, a.text);
    } else if (form == Antwortform::Html) {
        // The caller's herkunft is const and may serve many cases, so the time is set on a copy,
        // after the check has finished.
        Herkunft h = herkunft;
        h.zeitpunkt = jetztText();
        a.text = htmlBericht(*e, daten, h);
    } else {
        a.text = textBericht(*e);
    }
    return a;
}

}  // namespace tarvix_core
