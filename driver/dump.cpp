#include "driver/dump.h"

#include <climits>
#include <vector>

#include "host/vemoutil.h"

namespace tarvix {


namespace {
void protokoll(const vemo::VemoString& text) {
    if (vemo::Logger* log = vemo::Logger::getInstance("tarvix.Tarvix")) log->vemoLog("Plausi UST", 99, text, 99);
}
}  // namespace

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

void dumpSchritt(const vemo::VemoString& ordner, const char*, const vemo::VemoString&, const DBEndsV&) {
    const vemo::VemoString name = naechsterDumpName(ordner);
    protokoll("Dump-Datei: " + name);
    // TODO(dump issue): write the dump file under this name.
}

}  // namespace tarvix
