// The text report of one checked case, as tarvix-check prints it with --format text and the
// service answers it to Accept: text/plain.
#include "core/text_report.h"

#include "core/text_encoding.h"
#include "platform/vemoutil/message_texts.h"

namespace tarvix_core {

// Builds the report from the bottom up: textBericht converts the Latin-1 strings of each report to
// UTF-8, has textMeldung make one line of them, and closes with the verdict from textErgebnis. The
// two helpers convert nothing and share no state.
std::string textMeldung(long fehler, const std::vector<std::string>& felder, long index, long lfdNr,
                        const std::string& regel, const std::string& text) {
    std::string aus = "Fehler " + std::to_string(fehler);
    std::string namen;
    bool ganzeErklaerung = false;
    for (const auto& f : felder) {
        // The key is kept out of the names wherever it stands in the list, and only sets the flag.
        if (f == kGanzeErklaerungSchluessel) {
            ganzeErklaerung = true;
            continue;
        }
        namen += (namen.empty() ? "" : ", ") + f;
    }
    if (!namen.empty()) aus += " bei " + namen;
    // The key alone gives "(betrifft die ganze Erklärung)"; fields A and the key give " bei A (und
    // die ganze Erklärung)".
    if (ganzeErklaerung) aus += namen.empty() ? " (betrifft die ganze Erklärung)" : " (und die ganze Erklärung)";
    // Index 1 and running number 1 are the plain field; -1 for both means "any".
    if (!(index == 1 && lfdNr == 1) && !(index == -1 && lfdNr == -1))
        aus += " (Index " + std::to_string(index) + ", lfdNr " + std::to_string(lfdNr) + ")";
    // Rule "1" and an empty rule print nothing; "2" gives " [Regel 2]".
    if (regel != "1" && !regel.empty()) aus += " [Regel " + regel + "]";
    return aus + ": " + (text.empty() ? std::string("(kein Meldungstext)") : text) + "\n";
}

std::string textErgebnis(int ergebnis, std::size_t n) {
    // Only ergebnis decides the verdict, not the count: 0 with one report still gives "fehlerfrei
    // (1 Meldung)".
    if (ergebnis == 0 && n == 0) return "Ergebnis: fehlerfrei\n";
    const std::string anzahl = std::to_string(n) + (n == 1 ? " Meldung" : " Meldungen");
    return ergebnis == 0 ? "Ergebnis: fehlerfrei (" + anzahl + ")\n" : "Ergebnis: fehlerhaft (" + anzahl + ")\n";
}

std::string textBericht(const FallErgebnis& e) {
    std::string aus;
    for (const vemo::Meldung& m : e.meldungen.getMeldungen()) {
        std::vector<std::string> felder;
        for (const auto& f : m.felder) felder.push_back(latin1NachUtf8(f));
        aus += textMeldung(m.fehler, felder, m.index, m.lfdNr, latin1NachUtf8(m.regel),
                           latin1NachUtf8(vemo::meldungsText(m.fehler)));
    }
    return aus + textErgebnis(e.ergebnis, e.meldungen.getMeldungen().size());
}

}  // namespace tarvix_core
