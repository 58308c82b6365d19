// The progress dialog: one status line on standard error when that is a terminal and the host
// made the dialog visible (single-case mode), else nothing.
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#include <string>
#else
#include <unistd.h>
#endif

#include "host/vemoutil.h"

namespace vemo {

namespace {
bool sichtbar = false;
bool offen = false;
DialogZaehler zaehler;

#if defined(_WIN32)
// A console, not a file, pipe or the NUL device (which the C runtime's isatty also takes).
HANDLE konsole() {
    const HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD modus = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &modus) ? h : nullptr;
}

bool zeichnen() { return sichtbar && konsole() != nullptr; }

// The console shows UTF-16; ISO 8859-1 is its first 256 code points. Instead of an escape sequence
// that older consoles print as it is, the rest of the previous line is blanked with spaces.
std::size_t letzteLaenge = 0;

void zeile(const VemoString& text) {
    const HANDLE h = konsole();
    if (h == nullptr) return;
    std::wstring w = L"\r";
    for (char c : text) w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    if (text.size() < letzteLaenge) {
        w.append(letzteLaenge - text.size(), L' ');
        w += L'\r';
        for (char c : text) w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    letzteLaenge = text.size();
    DWORD geschrieben = 0;
    ::WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &geschrieben, nullptr);
}
#else
bool zeichnen() { return sichtbar && ::isatty(STDERR_FILENO) == 1; }
#endif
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
    if (offen && zeichnen()) {
#if defined(_WIN32)
        zeile(titel + " " + label + " " + meldung + " " + std::to_string(wert) + "/" + std::to_string(maximum));
#else
        std::fprintf(stderr, "\r\033[K%s %s %s %d/%d", latin1NachUtf8(titel).c_str(), latin1NachUtf8(label).c_str(),
                     latin1NachUtf8(meldung).c_str(), wert, maximum);
#endif
    }
    return 0;
}

int closeDialog() {
    ++zaehler.close;
    if (offen && zeichnen()) {
#if defined(_WIN32)
        zeile(VemoString());
#else
        std::fprintf(stderr, "\r\033[K");
#endif
    }
    offen = false;
    return 0;
}

}  // namespace vemo
