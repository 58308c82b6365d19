// The header check of a case ("checkVorsatz"): channel, code combination, tax number, tax ids
// and tax office number. The error numbers are in header_check_table.h.
#include "caseaccess/header_check.h"

#include <cstring>
#include <memory>

#include "caseaccess/class_test.h"
#include "caseaccess/header_check_table.h"
#include "caseaccess/toolkit.h"
#include "host/vemobasis.h"
#include "host/vemoutil.h"

namespace tarvix {

using namespace vorsatz;

namespace {

const char* const kLoggerName = "check.Vorsatz";
// Made once: each trim takes it as a text.
const vemo::VemoString kWeissraum = " \t\r\n";
// The header number that allows the channel "PK"; written "00200" it takes the short tax-number
// test and skips the tax-office test.
constexpr int kKopfNummerPK = 200;
constexpr char kKopfNummerText200[] = "00200";
static_assert(sizeof kKopfNummerText200 == sizeof DBEndsV::kopfNummer, "the text and its terminator fill the room");

// The record's header number is the text "00200": its room holds exactly that text and its
// terminator, so the comparison is one of the whole room, made in place.
bool kopfNummerIst200(const DBEndsV& satz) {
    return std::memcmp(satz.kopfNummer, kKopfNummerText200, sizeof kKopfNummerText200) == 0;
}

// The line's texts are built in a call of their own, so that a run without the logger needs no
// frame for them.
[[gnu::noinline]] void modulLogZeile(vemo::Logger& log, const char* text) {
    log.vemoLog("Plausi Jahressteuern", 99, text, 99);
}

void modulLog(const char* text) {
    if (vemo::Logger* log = vemo::Logger::getInstance(kLoggerName)) modulLogZeile(*log, text);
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
    if (kRegelZusatzcodeUfa10Im2002.jahre.enthaelt(jahr) && uf10 &&
        !einerVon(code, {"01", "02", "03", "04", "05", "06", "07", "08"}))
        return kRegelZusatzcodeUfa10Im2002.fehler;
    if (kRegelZusatzcodeUfa10Ab2003.jahre.enthaelt(jahr) && uf10 && !einerVon(code, {"01", "04"}))
        return kRegelZusatzcodeUfa10Ab2003.fehler;
    if (einerVon(uf, {"20", "21"}) && !einerVon(code, {"01", "04"})) return kRegelZusatzcodeUfa20Und21.fehler;
    if (std::strcmp(uf, "50") == 0 && std::strcmp(code, "01") != 0) return kRegelZusatzcodeUfa50.fehler;
    if (std::strcmp(uf, "77") == 0 && std::strcmp(code, "01") != 0) return kRegelZusatzcodeUfa77.fehler;
    if (fall.getFallkennung().getUnterfallart().getNummer() == 10 && !fall.hatVordruck(vemo::VordruckId("ESt1A"), 0))
        return kRegelVordruckESt1A.fehler;
    return 0;
}

bool steuerNummerGueltig(const DBEndsV& satz, const vemo::VemoString& steuerNummer) {
    if (kopfNummerIst200(satz))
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
    auto& erkl = alsKlasse<vemo::VemoErklSteuerFall>(fall);
    const KennungsPuffer puffer = erzeugeKennungsPuffer(fall);
    const vemo::VemoString& zeitraum = fall.getFallkennung().getVeranlagungszeitraum().getText();

    bool ok = true;
    // Every report of the header check names no particular field.
    auto melde = [&](int fehler) {
        ok = false;
        reportError(puffer.get(), zeitraum, kKeinFeld, "??", "?????", fehler, 0);
    };

    const int jahr = vemo::string2Int(satz.jahr);
    const vemo::VemoString kanal = vemo::trim(erkl.getKanal(), kWeissraum);
    const int kopfNummer = vemo::string2Int(fall.getKopfNummer());
    const vemo::VemoString steuerNummer = vemo::trim(satz.steuerNummer, kWeissraum);
    const vemo::VemoString idNr1 = vemo::trim(satz.idNr1, kWeissraum);
    const vemo::VemoString idNr2 = vemo::trim(satz.idNr2, kWeissraum);

    // Channel: header number 200 also allows "PK".
    const bool kanalOk = kopfNummer == kKopfNummerPK
                             ? (gleichLiteral(kanal, "PK") || gleichLiteral(kanal, "INTERNET") || kanal.empty())
                             : (gleichLiteral(kanal, "INTERNET") || kanal.empty());
    if (!kanalOk) melde(kRegelKanal.fehler);

    if (ok) {
        if (const int fehler = pruefeCodeKombination(fall, satz, jahr)) melde(fehler);
    }

    if (std::strcmp(satz.kennungsArt, "S") == 0 && !steuerNummerGueltig(satz, steuerNummer)) {
        vemo::Logger* log = vemo::Logger::getInstance(kLoggerName);
        if (log != nullptr && log->isDebugEnabled()) log->debug("Falsche Steuernummer: " + steuerNummer);
        melde(kRegelSteuernummer.fehler);
    }

    if (std::memcmp(satz.satzKennung, "0005", 4) == 0 && (!idNr1.empty() || !idNr2.empty())) {
        // Tax ids belong only to Unterfallart 10 from 2007.
        if (vemo::string2Int(satz.unterfallart) != 10 || jahr < 2007) {
            melde(kRegelSteuerIdZulaessig.fehler);
        } else if (ok) {
            if (!idNr1.empty() && vemo::checkSteuerID(idNr1, satz.idPruefKontext, nullptr) != 0)
                melde(kRegelSteuerId1.fehler);
            if (!idNr2.empty() && vemo::checkSteuerID(idNr2, satz.idPruefKontext, nullptr) != 0)
                melde(kRegelSteuerId2.fehler);
        }
    }

    if (std::strcmp(satz.kennungsArt, "O") == 0 && !kopfNummerIst200(satz) &&
        vemo::Pruefe_BUFA_Nr(satz.bufaNr) != 0)
        melde(kRegelFinanzamtsnummer.fehler);

    modulLog("Ende checkVorsatz");
    return ok;
}

}  // namespace tarvix
