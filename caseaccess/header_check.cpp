#include "caseaccess/header_check.h"

#include <cstring>
#include <memory>

#include "caseaccess/toolkit.h"
#include "host/vemobasis.h"
#include "host/vemoutil.h"

namespace tarvix {

namespace {

const char* const kLoggerName = "check.Vorsatz";
const char* const kWeissraum = " \t\r\n";

void modulLog(const char* text) {
    if (vemo::Logger* log = vemo::Logger::getInstance(kLoggerName)) log->vemoLog("Plausi Jahressteuern", 99, text, 99);
}

bool einerVon(const char* wert, std::initializer_list<const char*> erlaubt) {
    for (const char* e : erlaubt)
        if (std::strcmp(wert, e) == 0) return true;
    return false;
}

// Step 3: the code combinations of Unterfallart and additional code; the first failing test
// reports and ends the step. 0 when every test passed, else the error number.
int pruefeCodeKombination(vemo::VemoSteuerFallBase& fall, const DBEndsV& satz, int jahr) {
    const char* uf = satz.unterfallart;
    const char* code = satz.zusatzCode;
    const bool uf10 = std::strcmp(uf, "10") == 0;
    if (jahr == 2002 && uf10 && !einerVon(code, {"01", "02", "03", "04", "05", "06", "07", "08"})) return 10065;
    if (jahr >= 2003 && uf10 && !einerVon(code, {"01", "04"})) return 10066;
    if (einerVon(uf, {"20", "21"}) && !einerVon(code, {"01", "04"})) return 10070;
    if (std::strcmp(uf, "50") == 0 && std::strcmp(code, "01") != 0) return 10071;
    if (std::strcmp(uf, "77") == 0 && std::strcmp(code, "01") != 0) return 10072;
    if (fall.getFallkennung().getUnterfallart().getNummer() == 10 && !fall.hatVordruck(vemo::VordruckId("ESt1A"), 0))
        return 4;
    return 0;
}

bool steuerNummerGueltig(const DBEndsV& satz, const vemo::VemoString& steuerNummer) {
    if (std::strcmp(satz.kopfNummer, "00200") == 0)
        return steuerNummer.size() == 13 && vemo::isNumeric(steuerNummer) && steuerNummer[4] == '0';
    char ausgabe1[150];
    char ausgabe2[150];
    std::memset(ausgabe1, ' ', 149);
    std::memset(ausgabe2, ' ', 149);
    ausgabe1[149] = '\0';
    ausgabe2[149] = '\0';
    return vemo::Pruefe_Steuernummer(steuerNummer.c_str(), ausgabe1, ausgabe2) == 0;
}

}  // namespace

bool checkVorsatz(vemo::VemoSteuerFallBase& fall, const DBEndsV& satz) {
    modulLog("Begin checkVorsatz");
    auto& erkl = dynamic_cast<vemo::VemoErklSteuerFall&>(fall);
    const std::unique_ptr<char[]> puffer(erzeugeKennungsPuffer(fall));
    const vemo::VemoString zeitraum = fall.getFallkennung().getVeranlagungszeitraum().getText();

    bool ok = true;
    // Every report of the header check names no particular field.
    auto melde = [&](int fehler) {
        ok = false;
        reportError(puffer.get(), zeitraum, "???????", "??", "?????", fehler, 0);
    };

    const int jahr = vemo::string2Int(satz.jahr);
    const vemo::VemoString kanal = vemo::trim(erkl.getKanal(), kWeissraum);
    const int kopfNummer = vemo::string2Int(fall.getKopfNummer());
    const vemo::VemoString steuerNummer = vemo::trim(satz.steuerNummer, kWeissraum);
    const vemo::VemoString idNr1 = vemo::trim(satz.idNr1, kWeissraum);
    const vemo::VemoString idNr2 = vemo::trim(satz.idNr2, kWeissraum);

    // Channel: header number 200 also allows "PK".
    const bool kanalOk = kopfNummer == 200 ? (kanal == "PK" || kanal == "INTERNET" || kanal.empty())
                                           : (kanal == "INTERNET" || kanal.empty());
    if (!kanalOk) melde(10150);

    if (ok) {
        if (const int fehler = pruefeCodeKombination(fall, satz, jahr)) melde(fehler);
    }

    if (std::strcmp(satz.kennungsArt, "S") == 0 && !steuerNummerGueltig(satz, steuerNummer)) {
        vemo::Logger* log = vemo::Logger::getInstance(kLoggerName);
        if (log != nullptr && log->isDebugEnabled()) log->debug("Falsche Steuernummer: " + steuerNummer);
        melde(5);
    }

    if (std::strncmp(satz.satzKennung, "0005", 4) == 0 && (!idNr1.empty() || !idNr2.empty())) {
        // Tax ids belong only to Unterfallart 10 from 2007.
        if (vemo::string2Int(satz.unterfallart) != 10 || jahr < 2007) {
            melde(10080);
        } else if (ok) {
            if (!idNr1.empty() && vemo::checkSteuerID(idNr1, satz.idPruefKontext, nullptr) != 0) melde(10081);
            if (!idNr2.empty() && vemo::checkSteuerID(idNr2, satz.idPruefKontext, nullptr) != 0) melde(10082);
        }
    }

    if (std::strcmp(satz.kennungsArt, "O") == 0 && std::strcmp(satz.kopfNummer, "00200") != 0 &&
        vemo::Pruefe_BUFA_Nr(satz.bufaNr) != 0)
        melde(10011);

    modulLog("Ende checkVorsatz");
    return ok;
}

}  // namespace tarvix
