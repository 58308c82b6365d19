// The human-readable report of one checked case.
#include "cli/text_report.h"

#include "core/text_encoding.h"
#include "platform/vemoutil/message_texts.h"

namespace tarvix_cli {

using tarvix_core::FallErgebnis;
using tarvix_core::latin1NachUtf8;

namespace {

// The message text is converted from Latin-1 here, so that everything textBericht appends is
// UTF-8.
std::string meldungsTextUtf8(long fehler) { return latin1NachUtf8(vemo::meldungsText(fehler)); }

}  // namespace

// Builds one line per message, leaving out the parts that say nothing. Error 12 on fields A and B
// with index 2, lfdNr 1 and rule "3" gives "Fehler 12 bei A, B (Index 2, lfdNr 1) [Regel 3]: " and
// then its text.
std::string textBericht(const FallErgebnis& e) {
    std::string aus;
    for (const vemo::Meldung& m : e.meldungen.getMeldungen()) {
        aus += "Fehler " + std::to_string(m.fehler);
        if (!m.felder.empty()) {
            aus += " bei ";
            for (std::size_t i = 0; i < m.felder.size(); ++i) aus += (i ? ", " : "") + latin1NachUtf8(m.felder[i]);
        }
        // Index 1 and running number 1 are the plain field; -1 for both means "any".
        if (!(m.index == 1 && m.lfdNr == 1) && !(m.index == -1 && m.lfdNr == -1))
            aus += " (Index " + std::to_string(m.index) + ", lfdNr " + std::to_string(m.lfdNr) + ")";
        // Rule "1" is left out like an empty one, so a rule shows only when it differs from "1".
        if (m.regel != "1" && !m.regel.empty()) aus += " [Regel " + latin1NachUtf8(m.regel) + "]";
        const std::string text = meldungsTextUtf8(m.fehler);
        aus += ": " + (text.empty() ? std::string("(kein Meldungstext)") : text) + "\n";
    }
    const std::size_t n = e.meldungen.getMeldungen().size();
    // The verdict follows ergebnis, not the number of messages: a passed case may still carry
    // some, and then their count is shown.
    if (e.ergebnis == 0 && n == 0)
        aus += "Ergebnis: fehlerfrei\n";
    else if (e.ergebnis == 0)
        aus += "Ergebnis: fehlerfrei (" + std::to_string(n) + (n == 1 ? " Meldung" : " Meldungen") + ")\n";
    else
        aus += "Ergebnis: fehlerhaft (" + std::to_string(n) + (n == 1 ? " Meldung" : " Meldungen") + ")\n";
    return aus;
}

}  // namespace tarvix_cli
