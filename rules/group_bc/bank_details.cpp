// The bank-details check, the evaluator: account number, bank code, IBAN, BIC and field 3200901,
// rules 30601 to 30613. The rows are in bank_details_table.h.
#include "rules/group_bc/bank_details.h"

#include "caseaccess/class_test.h"
#include "caseaccess/rule_notation.h"
#include "host/field_key.h"
#include "host/vemobasis.h"
#include "rules/group_bc/bank_details_table.h"

namespace tarvix {

using vemo::VemoString;
using namespace bankverbindung;

namespace {

// Every read and report of this check addresses running number 1 and index 1.
constexpr long kLfdNr = 1;
constexpr long kIndex = 1;

constexpr const char* kZiffern = "0123456789";
// An account number may be written in groups separated by points, hyphens or blanks.
constexpr const char* kKontonummerZeichen = "0123456789.- ";
// A German bank code has exactly eight digits.
constexpr VemoString::size_type kBankleitzahlLaenge = 8;

// The key list text "k1;k2;..." from which the host builds a FeldSchluesselListe.
VemoString schluesselText(Schluessel keys) {
    VemoString text;
    for (const char* k : keys) {
        if (!text.empty()) text += ';';
        text += k;
    }
    return text;
}

class Pruefung {
public:
    Pruefung(vemo::VemoSteuerFallBase& fall, vemo::PruefErgebnis& ergebnis, int& fehlerFlag)
        : fall_(fall), ergebnis_(ergebnis), flag_(fehlerFlag) {}

    // Every key of the check has seven characters, as a rule table's (bank_details_table.h).
    bool vorhanden(const char* k) { return fall_.istFeldVorhanden(tabellenKennung(k), kLfdNr, kIndex); }
    VemoString wert(const char* k) {
        bool gefunden = false;
        return fall_.getFeldWert(gefunden, tabellenKennung(k), kLfdNr, kIndex);
    }

    // Sets the flag, then reports the rule's number on the one key with the rule name as the text
    // of the rule record (whose number this check does not use: 0).
    void melde(const BankRegel& regel, const char* k) {
        flag_ = 1;
        vemo::RegelInfo regelInfo{VemoString(regel.name)};
        regelInfo.setNummer(0);
        const vemo::FehlerInfo fehlerInfo(static_cast<long>(regel.fehler));
        ergebnis_.meldeFehler(regelInfo, fehlerInfo, 0, tabellenKennung(k), kLfdNr, kIndex, VemoString());
    }
    // The same on every field the rule reports on, in order.
    void melde(const BankRegel& regel) {
        for (const char* k : regel.gemeldet) melde(regel, k);
    }

private:
    vemo::VemoSteuerFallBase& fall_;
    vemo::PruefErgebnis& ergebnis_;
    int& flag_;
};

void pruefeKontonummer(Pruefung& p) {
    if (!p.vorhanden(kKontonummer)) return;
    const VemoString v = p.wert(kKontonummer);
    if (v.find_first_not_of(kKontonummerZeichen) != VemoString::npos) p.melde(kRegelKnrEingabe);
    if (v.find_first_of(kZiffern) == VemoString::npos) p.melde(kRegelKnrMin1Zeichen);
}

void pruefeBankleitzahl(Pruefung& p) {
    if (!p.vorhanden(kBankleitzahl)) return;
    const VemoString v = p.wert(kBankleitzahl);
    if (v.find_first_not_of(kZiffern) != VemoString::npos || v.size() != kBankleitzahlLaenge) p.melde(kRegelBlzEingabe);
}

void pruefeIban(Pruefung& p, const vemo::IBANPruefer& pruefer) {
    if (!p.vorhanden(kIban)) return;
    switch (pruefer.istGueltig(p.wert(kIban))) {
        case vemo::kIbanFormal: p.melde(kRegelIbanFormal); break;
        case vemo::kIbanLaendercode: p.melde(kRegelIbanLaendercode); break;
        case vemo::kIbanLandesformat: p.melde(kRegelIbanLandesformat); break;
        case vemo::kIbanPruefziffer: p.melde(kRegelIbanPruefzimmer); break;
        default: break;  // any other code counts as valid
    }
}

void pruefeBic(Pruefung& p, const vemo::BICPruefer& pruefer) {
    if (!p.vorhanden(kBic)) return;
    switch (pruefer.istGueltig(p.wert(kBic))) {
        case vemo::kBicFormal: p.melde(kRegelBicFormal); break;
        case vemo::kBicLaendercode: p.melde(kRegelBicLaendercode); break;
        default: break;
    }
}

}  // namespace

void checkBankverbindung(vemo::SteuerFallFeldWerte& werte, vemo::PruefErgebnis& ergebnis, int& fehlerFlag) {
    Pruefung p(alsKlasse<vemo::VemoSteuerFallBase>(werte), ergebnis, fehlerFlag);
    const vemo::IBANPruefer ibanPruefer;
    const vemo::BICPruefer bicPruefer;
    // The three key lists never change; they are built once per process.
    static const vemo::FeldSchluesselListe kontoPaar(schluesselText(kKontoPaar));
    static const vemo::FeldSchluesselListe ibanPaar(schluesselText(kIbanPaar));
    static const vemo::FeldSchluesselListe alleAngaben(schluesselText(kAlleAngaben));

    pruefeKontonummer(p);
    pruefeBankleitzahl(p);
    pruefeIban(p, ibanPruefer);
    pruefeBic(p, bicPruefer);

    if (vemo::getAnzahl(werte, kontoPaar, kLfdNr, kIndex) > 0 && vemo::getAnzahl(werte, ibanPaar, kLfdNr, kIndex) > 0)
        p.melde(kRegelBankverbindungKnrBlz);

    // Each pair is given whole or not at all.
    const unsigned long a = vemo::getAnzahl(werte, kontoPaar, kLfdNr, kIndex);
    if (a >= 1 && a < vemo::getAlle(werte, kontoPaar, kLfdNr, kIndex)) p.melde(kRegelKnrBlz);
    const unsigned long b = vemo::getAnzahl(werte, ibanPaar, kLfdNr, kIndex);
    if (b >= 1 && b < vemo::getAlle(werte, ibanPaar, kLfdNr, kIndex)) p.melde(kRegelIbanBic);

    if (!p.vorhanden(kBankverbindungsdaten) && vemo::getAnzahl(werte, alleAngaben, kLfdNr, kIndex) > 0)
        p.melde(kRegelBankverbindungsdaten);
}

}  // namespace tarvix
