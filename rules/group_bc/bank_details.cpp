#include "rules/group_bc/bank_details.h"

#include "host/field_key.h"
#include "host/vemobasis.h"

namespace tarvix {

using vemo::VemoString;

namespace {

constexpr const char* kKontonummer = "3200902";  // KNR
constexpr const char* kBankleitzahl = "3200903";  // BLZ
constexpr const char* kIban = "3201001";
constexpr const char* kBic = "3201002";
constexpr const char* kBankverbindungsdaten = "3200901";

// Every read and report of this check addresses running number 1 and index 1.
constexpr long kLfdNr = 1;
constexpr long kIndex = 1;

constexpr const char* kZiffern = "0123456789";
// An account number may be written in groups separated by points, hyphens or blanks.
constexpr const char* kKontonummerZeichen = "0123456789.- ";
// A German bank code has exactly eight digits.
constexpr VemoString::size_type kBankleitzahlLaenge = 8;

class Pruefung {
public:
    Pruefung(vemo::VemoSteuerFallBase& fall, vemo::PruefErgebnis& ergebnis, int& fehlerFlag)
        : fall_(fall), ergebnis_(ergebnis), flag_(fehlerFlag) {}

    bool vorhanden(const char* k) { return fall_.istFeldVorhanden(k, kLfdNr, kIndex); }
    VemoString wert(const char* k) {
        bool gefunden = false;
        return fall_.getFeldWert(gefunden, k, kLfdNr, kIndex);
    }

    // Sets the flag, then reports the number on the one key with the rule name as the text of the
    // rule record (whose number this check does not use: 0).
    void melde(int fehler, const char* k, const char* regelName) {
        flag_ = 1;
        vemo::RegelInfo regel{VemoString(regelName)};
        regel.setNummer(0);
        const vemo::FehlerInfo fehlerInfo(static_cast<long>(fehler));
        ergebnis_.meldeFehler(regel, fehlerInfo, 0, k, kLfdNr, kIndex, VemoString());
    }

private:
    vemo::VemoSteuerFallBase& fall_;
    vemo::PruefErgebnis& ergebnis_;
    int& flag_;
};

void pruefeKontonummer(Pruefung& p) {
    if (!p.vorhanden(kKontonummer)) return;
    const VemoString v = p.wert(kKontonummer);
    if (v.find_first_not_of(kKontonummerZeichen) != VemoString::npos)
        p.melde(30601, kKontonummer, "USt_KNR_Eingabe");
    if (v.find_first_of(kZiffern) == VemoString::npos) p.melde(30602, kKontonummer, "USt_KNR_Eingabe_min_1_Zeichen");
}

void pruefeBankleitzahl(Pruefung& p) {
    if (!p.vorhanden(kBankleitzahl)) return;
    const VemoString v = p.wert(kBankleitzahl);
    if (v.find_first_not_of(kZiffern) != VemoString::npos || v.size() != kBankleitzahlLaenge)
        p.melde(30603, kBankleitzahl, "USt_BLZ_Eingabe");
}

void pruefeIban(Pruefung& p, const vemo::IBANPruefer& pruefer) {
    if (!p.vorhanden(kIban)) return;
    switch (pruefer.istGueltig(p.wert(kIban))) {
        case vemo::kIbanFormal: p.melde(30604, kIban, "USt_IBAN_Formal"); break;
        case vemo::kIbanLaendercode: p.melde(30605, kIban, "USt_IBAN_Laendercode"); break;
        case vemo::kIbanLandesformat: p.melde(30606, kIban, "USt_IBAN_Landesformat"); break;
        case vemo::kIbanPruefziffer: p.melde(30607, kIban, "USt_IBAN_Pruefzimmer"); break;
        default: break;  // any other code counts as valid
    }
}

void pruefeBic(Pruefung& p, const vemo::BICPruefer& pruefer) {
    if (!p.vorhanden(kBic)) return;
    switch (pruefer.istGueltig(p.wert(kBic))) {
        case vemo::kBicFormal: p.melde(30608, kBic, "USt_BIC_Formal"); break;
        case vemo::kBicLaendercode: p.melde(30609, kBic, "USt_BIC_Laendercode"); break;
        default: break;
    }
}

}  // namespace

void checkBankverbindung(vemo::SteuerFallFeldWerte& werte, vemo::PruefErgebnis& ergebnis, int& fehlerFlag) {
    Pruefung p(dynamic_cast<vemo::VemoSteuerFallBase&>(werte), ergebnis, fehlerFlag);
    const vemo::IBANPruefer ibanPruefer;
    const vemo::BICPruefer bicPruefer;
    // The three key lists never change; they are built once per process.
    static const vemo::FeldSchluesselListe kontoPaar("3200902;3200903");
    static const vemo::FeldSchluesselListe ibanPaar("3201001;3201002");
    static const vemo::FeldSchluesselListe alleAngaben("3200902;3200903;3201001;3201002");

    pruefeKontonummer(p);
    pruefeBankleitzahl(p);
    pruefeIban(p, ibanPruefer);
    pruefeBic(p, bicPruefer);

    // A return gives its bank details either as account number and bank code or as IBAN and BIC.
    if (vemo::getAnzahl(werte, kontoPaar, kLfdNr, kIndex) > 0 && vemo::getAnzahl(werte, ibanPaar, kLfdNr, kIndex) > 0)
        for (const char* k : {kKontonummer, kBankleitzahl, kIban, kBic})
            p.melde(30610, k, "USt_Bankverbindung_KNR_BLZ");

    // Each pair is given whole or not at all.
    const unsigned long a = vemo::getAnzahl(werte, kontoPaar, kLfdNr, kIndex);
    if (a >= 1 && a < vemo::getAlle(werte, kontoPaar, kLfdNr, kIndex)) {
        p.melde(30611, kKontonummer, "USt_KNR_BLZ");
        p.melde(30611, kBankleitzahl, "USt_KNR_BLZ");
    }
    const unsigned long b = vemo::getAnzahl(werte, ibanPaar, kLfdNr, kIndex);
    if (b >= 1 && b < vemo::getAlle(werte, ibanPaar, kLfdNr, kIndex)) {
        p.melde(30612, kIban, "USt_IBAN_BIC");
        p.melde(30612, kBic, "USt_IBAN_BIC");
    }

    if (!p.vorhanden(kBankverbindungsdaten) && vemo::getAnzahl(werte, alleAngaben, kLfdNr, kIndex) > 0)
        p.melde(30613, kBankverbindungsdaten, "USt_Bankverbindungsdaten");
}

}  // namespace tarvix
