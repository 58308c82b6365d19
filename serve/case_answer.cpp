// One case checked in this process: the refusals in the words of the command line, the result in
// the form the request asks for.
#include "serve/case_answer.h"

#include "core/batch.h"
#include "core/case_reader.h"
#include "core/check_run.h"
#include "core/json_reader.h"
#include "core/text_encoding.h"
#include "core/text_report.h"
#include "serve/document_indent.h"

namespace tarvix_serve {

using namespace tarvix_core;

std::string jsonFehlerText(const std::string& meldung, std::size_t zeile, std::size_t spalte) {
    if (zeile == 0) return meldung;
    return "line " + std::to_string(zeile) + ", column " + std::to_string(spalte) + ": " + meldung;
}

namespace {

Antwort abgelehnt(const std::string& meldung) {
    Antwort a;
    a.art = Antwort::Art::Abgelehnt;
    a.status = 2;
    a.text = meldung;
    return a;
}

}  // namespace

Antwort beantworteFall(const std::string& fall, Darstellung darstellung, long zeile, PluginHost& host,
                       vemo::IniKonfiguration& konfiguration, const Herkunft& herkunft) {
    if (darstellung == Darstellung::Zeile) {
        // The batch line of the command line, refusals included, byte for byte.
        konfiguration.schreibvorgaengeLeeren();
        ZeilenAusgang z = bearbeiteZeile(zeile, fall, host, konfiguration);
        Antwort a;
        a.status = z.status;
        a.text = std::move(z.json);
        a.konfiguration = konfiguration.schreibvorgaenge();
        return a;
    }
    // The case and its result are kept from one request to the next, with their memory.
    static thread_local Falldaten daten;
    static thread_local FallErgebnis e;
    try {
        leseFallText(fall, daten);
    } catch (const JsonFehler& f) {
        return abgelehnt(jsonFehlerText(f.what(), f.zeile(), f.spalte()));
    } catch (const EingabeFehler& f) {
        return abgelehnt(f.what());
    }
    try {
        pruefe(host, konfiguration, daten, e);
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
    Antwort a;
    a.status = e.ergebnis == 0 ? 0 : 1;
    if (darstellung == Darstellung::Dokument) {
        // The batch line is written straight from the result; the document is that line indented.
        static thread_local std::string zeilenText;
        ergebnisZeile(e, 1, zeilenText);
        if (!dokumentAusZeile(zeilenText, a.text))
            a.text = ergebnisDokument(e).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    } else if (darstellung == Darstellung::Html) {
        Herkunft h = herkunft;
        h.zeitpunkt = jetztText();
        a.text = htmlBericht(e, daten, h);
    } else {
        a.text = textBericht(e);
    }
    a.konfiguration = std::move(e.konfiguration);
    return a;
}

}  // namespace tarvix_serve
