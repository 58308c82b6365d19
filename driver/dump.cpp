// The dump of a checked case into a numbered file, when "TEST.ENDSD_LOG_OUTPUT" switches it on.
#include "driver/dump.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "host/vemoutil.h"

// Windows opens files in text mode unless told otherwise; the dump keeps its "\n" line ends.
#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace tarvix {

namespace {

void protokoll(const vemo::VemoString& text) {
    if (vemo::Logger* log = vemo::Logger::getInstance("tarvix.Tarvix")) log->vemoLog("Plausi UST", 99, text, 99);
}

// A field of the record up to its terminator, and never past its room: kopfTextC may fill its
// five bytes without one.
template <std::size_t N>
vemo::VemoString feld(const char (&raum)[N]) {
    return vemo::VemoString(raum, ::strnlen(raum, N));
}

vemo::VemoString pufferText(const char* puffer, std::size_t offset, std::size_t raum) {
    if (puffer == nullptr) return vemo::VemoString();
    return vemo::VemoString(puffer + offset, ::strnlen(puffer + offset, raum));
}

// One line per value: a line break or backslash inside a value is written escaped, so that
// every line of the file stays one name=value pair.
void zeile(vemo::VemoString& inhalt, const char* name, const vemo::VemoString& wert) {
    inhalt += name;
    inhalt += '=';
    for (char c : wert) {
        switch (c) {
            case '\\': inhalt += "\\\\"; break;
            case '\n': inhalt += "\\n"; break;
            case '\r': inhalt += "\\r"; break;
            default: inhalt += c;
        }
    }
    inhalt += '\n';
}

}  // namespace

vemo::VemoString dumpInhalt(const char* puffer, const vemo::VemoString& zeitraumText, const DBEndsV& satz) {
    vemo::VemoString inhalt;
    zeile(inhalt, "satzKennung", feld(satz.satzKennung));
    zeile(inhalt, "bufaNr", feld(satz.bufaNr));
    zeile(inhalt, "kennungsArt", feld(satz.kennungsArt));
    zeile(inhalt, "steuerNummer", feld(satz.steuerNummer));
    zeile(inhalt, "idNr1", feld(satz.idNr1));
    zeile(inhalt, "idNr2", feld(satz.idNr2));
    zeile(inhalt, "jahr", feld(satz.jahr));
    zeile(inhalt, "unterfallart", feld(satz.unterfallart));
    zeile(inhalt, "zusatzCode", feld(satz.zusatzCode));
    zeile(inhalt, "datumA", feld(satz.datumA));
    zeile(inhalt, "zeitA", feld(satz.zeitA));
    zeile(inhalt, "datumB", feld(satz.datumB));
    zeile(inhalt, "zeitB", feld(satz.zeitB));
    zeile(inhalt, "kopfNummer", feld(satz.kopfNummer));
    zeile(inhalt, "lieferantText1", feld(satz.lieferantText1));
    zeile(inhalt, "lieferantText2", feld(satz.lieferantText2));
    zeile(inhalt, "lieferantText3", feld(satz.lieferantText3));
    zeile(inhalt, "lieferantText4", feld(satz.lieferantText4));
    zeile(inhalt, "kopfTextA", feld(satz.kopfTextA));
    zeile(inhalt, "idPruefKontext", feld(satz.idPruefKontext));
    zeile(inhalt, "kopfTextE", feld(satz.kopfTextE));
    zeile(inhalt, "kopfTextC", feld(satz.kopfTextC));
    zeile(inhalt, "kopfTextB", feld(satz.kopfTextB));
    zeile(inhalt, "kanal", feld(satz.kanal));
    zeile(inhalt, "kopfTextD", feld(satz.kopfTextD));
    zeile(inhalt, "langText", feld(satz.langText));
    // The identification buffer as the checks saw it, and the period.
    zeile(inhalt, "kennung.steuerNummer", pufferText(puffer, kPufferSteuerNummer, kPufferIdNr1 - kPufferSteuerNummer));
    zeile(inhalt, "kennung.idNr1", pufferText(puffer, kPufferIdNr1, kPufferIdNr2 - kPufferIdNr1));
    zeile(inhalt, "kennung.idNr2", pufferText(puffer, kPufferIdNr2, kKennungsPufferGroesse - kPufferIdNr2));
    zeile(inhalt, "zeitraum", zeitraumText);
    return inhalt;
}

// An earlier dump is never overwritten; a partly written file is removed.
int schreibeNeueDatei(const vemo::VemoString& name, const vemo::VemoString& inhalt) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0644);
    if (fd < 0) return errno;
    int fehler = 0;
    for (std::size_t geschrieben = 0; geschrieben < inhalt.size();) {
        const ssize_t n = ::write(fd, inhalt.data() + geschrieben, inhalt.size() - geschrieben);
        if (n < 0) {
            if (errno == EINTR) continue;
            fehler = errno;
            break;
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && fehler == 0) fehler = errno;
    if (fehler != 0) ::unlink(name.c_str());
    return fehler;
}

int naechsteDumpNummer(const vemo::VemoString& ordner) {
    vemo::DirReader leser;
    std::vector<vemo::VemoString> namen;
    leser.getFiles(ordner, "*.*", namen);
    leser.clear();
    int naechste = 1;
    for (const vemo::VemoString& name : namen) {
        const vemo::VemoString teil = vemo::left(name, '.');
        if (!vemo::isNumeric(teil)) continue;
        const int wert = vemo::string2Int(teil);
        // A name at the top of the number range cannot be followed; it keeps its number.
        const int kandidat = wert < INT_MAX ? wert + 1 : INT_MAX;
        if (kandidat > naechste) naechste = kandidat;
    }
    return naechste;
}

vemo::VemoString naechsterDumpName(const vemo::VemoString& ordner) {
    return ordner + kPfadTrenner + vemo::int2String(naechsteDumpNummer(ordner)) + ".out";
}

void dumpSchritt(const vemo::VemoString& ordner, const char* puffer, const vemo::VemoString& zeitraumText,
                 const DBEndsV& satz) {
    const vemo::VemoString name = naechsterDumpName(ordner);
    const int fehler = schreibeNeueDatei(name, dumpInhalt(puffer, zeitraumText, satz));
    // The dump is a diagnostic aid: a folder that is missing or cannot be written costs one log
    // line and nothing else.
    if (fehler == 0)
        protokoll("Dump-Datei: " + name);
    else
        protokoll("Dump-Datei " + name + " nicht geschrieben: " + std::strerror(fehler));
}

}  // namespace tarvix
