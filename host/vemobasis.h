// The host's base library: tax number and tax id checks, key lists, field counts, bank-detail
// checkers, the tax number formatter and the field metadata.
#pragma once

#include "host/field_key.h"
#include "host/tax_case.h"
#include "host/vemo_string.h"
#include "plugin/period_keys.h"

namespace vemo {

// 0 when the 13-digit nationwide tax number is valid; both output buffers are not used.
short Pruefe_Steuernummer(const char* steuerNummer, char* ausgabe1, char* ausgabe2);
// 0 when the text is a four-digit tax office number with a state prefix.
int Pruefe_BUFA_Nr(const char* bufaNummer);
// 0 when the tax identification number is valid; the context is not used.
int checkSteuerID(const VemoString& idNr, const VemoString& kontext, void* ausgabe);

// One key (additional number 0, index 1, running number 1) per Feldkennung between ";".
void parseFeldSchluesselListe(const VemoString& text, FeldSchluesselListe& liste);
// True when for every Feldkennung of the list the number of its filled fields lies between
// minimum and maximum; lfdNr -9 and index -1 mean "any".
bool checkFeldAnzahl(const SteuerFallFeldWerte& werte, const FeldSchluesselListe& liste, unsigned long minimum,
                     unsigned long maximum, long lfdNr, long index);
// How many fields of the list are filled at that running number and index.
unsigned long getAnzahl(const SteuerFallFeldWerte& werte, const FeldSchluesselListe& liste, long lfdNr, long index);
// How many fields the list has.
unsigned long getAlle(const SteuerFallFeldWerte& werte, const FeldSchluesselListe& liste, long lfdNr, long index);

// Result codes of the bank-detail checkers.
enum MorvelCheckReturncodes : int {
    kPruefungOk = 0,
    kIbanFormal = 4001,
    kIbanLaendercode = 4002,
    kIbanLandesformat = 4003,
    kIbanPruefziffer = 4004,
    kBicFormal = 4010,
    kBicLaendercode = 4011,
};

class IBANPruefer {
public:
    IBANPruefer();
    ~IBANPruefer();
    int istGueltig(const VemoString& iban) const;
};

class BICPruefer {
public:
    BICPruefer();
    ~BICPruefer();
    int istGueltig(const VemoString& bic) const;
};

// Writes the tax number in its state's written form into the 16-byte output area.
void Format_StNr(const char* steuerNummer, char* ausgabe16);

namespace data {

class FeldFormat {
public:
    FeldFormat() = default;
    explicit FeldFormat(char zeichen) : zeichen_(zeichen) {}
    char getFormatZeichen() const { return zeichen_; }

private:
    char zeichen_ = 'X';
};

class KennzahlMetaInformation {
public:
    KennzahlMetaInformation() = default;
    FeldFormat getFeldFormat() const { return format_; }
    bool isNullenSchutz() const { return nullenSchutz_; }
    void setFeldFormat(const FeldFormat& format) { format_ = format; }
    void setNullenSchutz(bool schutz) { nullenSchutz_ = schutz; }

private:
    FeldFormat format_;
    bool nullenSchutz_ = false;
};

// Field metadata of one sub-case kind and period.
class VemoUfaVzDatenService {
public:
    virtual ~VemoUfaVzDatenService();
    virtual void getKennzahlMetaInformation(const FeldSchluessel& schluessel, KennzahlMetaInformation& info) = 0;
};

// The caller owns the returned service and deletes it.
VemoUfaVzDatenService* getUfaVzDatenService(const Unterfallart& unterfallart, const Veranlagungszeitraum& zeitraum);

}  // namespace data
}  // namespace vemo
