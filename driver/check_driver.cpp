// The check driver: the fixed sequence of check stages on one tax case, with its log and dialog.
#include "driver/check_driver.h"

#include <cstring>
#include <memory>

#include "caseaccess/class_test.h"
#include "caseaccess/config_keys.h"
#include "caseaccess/filing_reference.h"
#include "caseaccess/formal_check.h"
#include "caseaccess/header_check.h"
#include "caseaccess/legacy_record.h"
#include "caseaccess/toolkit.h"
#include "driver/dump.h"
#include "driver/internal_values.h"
#include "host/vemoutil.h"
#include "rules/group_a/group_a.h"
#include "rules/group_bc/group_b.h"
#include "rules/group_bc/group_c.h"

namespace tarvix {

const vemo::VemoString kZqIni = "zq.ini";
const vemo::VemoString kTdfDii = "tdf.dii";
const vemo::VemoString kKeineMeldungsboxen = "MESSAGEBOX.No_Messageboxes";
const vemo::VemoString kOrdnungsbegriff = "ZQINTERN.Ordnungsbegriff";
const vemo::VemoString kDumpSchalter = "TEST.ENDSD_LOG_OUTPUT";
const vemo::VemoString kDumpPfad = "TEST.ENDSD_LOG_OUTPUT_PATH";

namespace {

// The defaults of the keys read and the value written, made once like the keys.
const vemo::VemoString kVorgabeMeldungsboxen = "0";
const vemo::VemoString kVorgabeDumpSchalter = "NO";
const vemo::VemoString kVorgabeDumpPfad = "c:\\temp\\new";
const vemo::VemoString kKeinOrdnungsbegriff = "";

const char* const kUSt = "Plausi USt";
const char* const kUST = "Plausi UST";
const char* const kJahressteuern = "Plausi Jahressteuern";

// A line of the run log, its texts built in a call of their own: a run without the logger (nearly
// every run) then asks for it and goes on, without a frame for them.
[[gnu::noinline]] void protokollZeile(vemo::Logger& log, const char* kategorie, const char* text) {
    log.vemoLog(kategorie, 99, text, 99);
}

// The run log: the logger is looked up anew for every line.
void protokoll(const char* kategorie, const char* text) {
    if (vemo::Logger* log = vemo::Logger::getInstance("tarvix.Tarvix")) protokollZeile(*log, kategorie, text);
}

// Only an opened dialog is updated: without it no dialog call is made at all.
const vemo::VemoString kLeer = " ";
const vemo::VemoString kDialogTitel =
    "Plausibilit\xE4tspr\xFC"
    "fung";

void dialogSchritt(bool offen, const vemo::VemoString& label, const vemo::VemoString& meldung, short prozent) {
    if (!offen) return;
    const vemo::VemoString& b = kLeer;
    vemo::updateDialog(kDialogTitel, b, b, b, b, b, b, b, label, meldung, prozent, 100);
}

const vemo::VemoString kStatus5 = "Status :";
const vemo::VemoString kStatus = "Status:";
const vemo::VemoString kStatus80 = "Status";
const vemo::VemoString kMeldung5 =
    "Grundangaben gepr\xFC"
    "ft. Pr\xFC"
    "fung auf doppelte Angaben ...";
const vemo::VemoString kMeldung25 =
    "Formale Pr\xFC"
    "fung ...";
const vemo::VemoString kMeldung55 =
    "Logische Pr\xFC"
    "fung ...";
const vemo::VemoString kMeldung80 = "Setzen interner Daten ...";

}  // namespace

bool pruefeSteuerFall(vemo::VemoSteuerFallBase& fall, const vemo::Unterfallart& unterfallart,
                      const vemo::Veranlagungszeitraum& zeitraum, vemo::PruefErgebnis& ergebnis) {
    // 1, 2
    protokoll(kUSt, "Check Vorsatz");
    // The period stays as it is for the whole run, and its text with it.
    const vemo::VemoString& zeitraumText = zeitraum.getText();
    currentCase = &fall;
    currentResult = &ergebnis;
    const KennungsPuffer puffer = erzeugeKennungsPuffer(fall);
    // The period prefix: at most the first five characters of the period text, always terminated.
    char zeitraumPrefix[6] = {};
    for (std::size_t i = 0; i < 5 && i < zeitraumText.size() && zeitraumText[i] != '\0'; ++i)
        zeitraumPrefix[i] = zeitraumText[i];

    // 3, 4
    vemo::service::KonfigurationsService* konfig = vemo::service::UtilServiceFactory::getService(1);
    auto lies = [konfig](const vemo::VemoString& datei, const vemo::VemoString& key, const vemo::VemoString& vorgabe) {
        return konfig != nullptr ? konfig->readValue(konfig->configPath(datei), key, vorgabe) : vorgabe;
    };
    bool dialogOffen = false;
    if (gleichLiteral(lies(kZqIni, kKeineMeldungsboxen, kVorgabeMeldungsboxen), "0")) {
        protokoll(kUST, "Initialisiere Dialog");
        const vemo::VemoString& b = kLeer;
        vemo::initDialog(b, b, b, b, b, b, b, b, b, b, 100, 0);
        dialogOffen = true;
        protokoll(kUST, "Initialisiere Dialog beendet");
    }

    // 5
    protokoll(kUST, "Transformiere VemoErklSteuerFall in DBEndsV");
    DBEndsV satz;
    transformiereSteuerFall(fall, satz);
    protokoll(kUST, "Transformierung beendet");

    // 6: a failed header check ends the run; nothing is written, the configuration is untouched.
    if (!checkVorsatz(fall, satz)) {
        if (dialogOffen) vemo::closeDialog();
        return false;
    }

    // 7, 8
    int ergebnisFlag = 1;
    dialogSchritt(dialogOffen, kStatus5, kMeldung5, 5);
    protokoll(kJahressteuern, "Grundangaben wurden geprueft");
    dialogSchritt(dialogOffen, kStatus, kMeldung25, 25);
    protokoll(kJahressteuern, "Pruefung auf formale Plausibilitaet");
    formalePlausipruefung(fall, unterfallart, zeitraum, puffer.get(), zeitraumPrefix, satz.kopfNummer);
    protokoll(kJahressteuern, "Pruefung auf formale Plausibilitaet: Fehlerfrei beendet.");

    // 9, 10: all three groups always run and share one error flag.
    dialogSchritt(dialogOffen, kStatus, kMeldung55, 55);
    protokoll(kJahressteuern, "Pruefung auf logische Plausibilitaet");
    protokoll(kJahressteuern,
              "Start: -- Logische Plausibilit\xE4tspr\xFC"
              "fung --");
    int fehlerFlag = 0;
    checkRegelGruppeA(fall, puffer.get(), zeitraum, ergebnis, fehlerFlag);
    checkRegelGruppeB(fall, puffer.get(), zeitraum, fehlerFlag);
    checkRegelGruppeC(fall, puffer.get(), zeitraum, ergebnis, fehlerFlag);
    if (fehlerFlag == 1) ergebnisFlag = 0;

    // 11, 12, 13: internal values are written whatever the rule groups found.
    protokoll(kJahressteuern,
              "Ende: -- Logische Plausibilit\xE4tspr\xFC"
              "fung --");
    dialogSchritt(dialogOffen, kStatus80, kMeldung80, 80);
    protokoll(kJahressteuern, "Setzen von internen Werten");
    auto& erkl = alsKlasse<vemo::VemoErklSteuerFall>(fall);
    const vemo::VemoString fallText = erkl.getKopfTextE();
    schreibeInterneWerte(erkl, puffer.get(), zeitraumText, fallText);
    if (std::strcmp(satz.kennungsArt, "S") == 0) schreibeFormatierteSteuernummer(puffer.get(), zeitraumText);

    // 14: a case without tax number that passed gets its filing reference; otherwise the stored
    // reference is emptied.
    if (std::strcmp(satz.kennungsArt, "O") == 0 && ergebnisFlag == 1) {
        auto ordnungsBegriff = std::make_unique<VemoOrdnungsBegriffUst>();
        ordnungsBegriff->ermittleOrdnungsBegriff(fall, fallText, unterfallart, zeitraum);
    } else if (konfig != nullptr) {
        const vemo::VemoString zq = konfig->configPath(kZqIni);
        konfig->writeValue(zq, kOrdnungsbegriff, kKeinOrdnungsbegriff);
        konfig->save(zq);
    }

    // 15, 16
    protokoll(kUST, "Plausibilitaetspruefung beendet  - Fehler koennen ausgewertet werden");
    if (gleichLiteral(lies(kTdfDii, kDumpSchalter, kVorgabeDumpSchalter), "YES")) {
        const vemo::VemoString ordner = lies(kTdfDii, kDumpPfad, kVorgabeDumpPfad);
        dumpSchritt(ordner, puffer.get(), zeitraumText, satz);
    }

    // 17
    if (dialogOffen) vemo::closeDialog();
    return ergebnisFlag != 0;
}

}  // namespace tarvix
