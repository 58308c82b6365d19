// The progress dialog: one status line on standard error when that is a terminal and the host
// made the dialog visible (single-case mode), else nothing.
#include <cstdio>
#include <unistd.h>

#include "host/vemoutil.h"

namespace vemo {

namespace {
bool sichtbar = false;
bool offen = false;
DialogZaehler zaehler;

bool zeichnen() { return sichtbar && ::isatty(STDERR_FILENO) == 1; }
}  // namespace

void setDialogSichtbar(bool s) { sichtbar = s; }
const DialogZaehler& dialogZaehler() { return zaehler; }
void dialogZaehlerZuruecksetzen() { zaehler = DialogZaehler(); }

int initDialog(const VemoString&, const VemoString&, const VemoString&, const VemoString&, const VemoString&,
               const VemoString&, const VemoString&, const VemoString&, const VemoString&, const VemoString&, short,
               short) {
    ++zaehler.init;
    offen = true;
    return 0;
}

int updateDialog(const VemoString& titel, const VemoString&, const VemoString&, const VemoString&, const VemoString&,
                 const VemoString&, const VemoString&, const VemoString&, const VemoString& label,
                 const VemoString& meldung, short wert, short maximum) {
    ++zaehler.update;
    zaehler.letzterWert = wert;
    if (offen && zeichnen())
        std::fprintf(stderr, "\r\033[K%s %s %s %d/%d", latin1NachUtf8(titel).c_str(), latin1NachUtf8(label).c_str(),
                     latin1NachUtf8(meldung).c_str(), wert, maximum);
    return 0;
}

int closeDialog() {
    ++zaehler.close;
    if (offen && zeichnen()) std::fprintf(stderr, "\r\033[K");
    offen = false;
    return 0;
}

}  // namespace vemo
