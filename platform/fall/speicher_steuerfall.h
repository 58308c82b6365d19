// Our in-memory tax case: fields in a sorted store, header data and identification block as plain
// values. It is the case the command-line host and the tests hand to the plug-in.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "host/steuerfall.h"

namespace vemo {

// A field address; ordered by Feldkennung, index and running number.
struct FeldAdresse {
    VemoString feldkennung;
    long index = 1;
    long lfdNr = 1;
    bool operator<(const FeldAdresse& o) const {
        if (feldkennung != o.feldkennung) return feldkennung < o.feldkennung;
        if (index != o.index) return index < o.index;
        return lfdNr < o.lfdNr;
    }
    bool operator==(const FeldAdresse& o) const {
        return feldkennung == o.feldkennung && index == o.index && lfdNr == o.lfdNr;
    }
};

struct Zeitpunkt {
    int jahr, monat, tag, stunde, minute, sekunde;
};

// The header data of a case, with the defaults of an empty case.
struct Kopfdaten {
    VemoString kennungsArt = "S";
    int bufaNummer = 0;
    VemoString kopfNummer = "00000";
    VemoString kanal;
    VemoString zusatzCode = "01";
    VemoString idPruefKontext;
    VemoString kopfTextA, kopfTextB, kopfTextC, kopfTextD, kopfTextE;
    VemoString langText;
    std::array<VemoString, 4> datenLieferant;
    std::optional<Zeitpunkt> zeitpunktA, zeitpunktB;
    Unterfallart unterfallart;
};

using FeldSpeicher = std::map<FeldAdresse, VemoString>;

class SpeicherFeldIterator : public FeldIterator {
public:
    explicit SpeicherFeldIterator(const FeldSpeicher& felder);
    void neuStarten();
    void weiter() override;
    VemoString getFeldkennungText() const override;
    FeldSchluessel getFeldSchluessel() const override;
    VemoString getWert() const override;

private:
    const FeldSpeicher& felder_;
    FeldSpeicher::const_iterator pos_;
};

class SpeicherSteuerFall : public VemoErklSteuerFall {
public:
    SpeicherSteuerFall();
    SpeicherSteuerFall(const SpeicherSteuerFall& other);
    SpeicherSteuerFall& operator=(const SpeicherSteuerFall& other);
    ~SpeicherSteuerFall() override;

    // Building the case.
    Kopfdaten& kopf() { return kopf_; }
    const Kopfdaten& kopf() const { return kopf_; }
    void setzeFeld(const VemoString& feldkennung, long index, long lfdNr, const VemoString& wert);
    void setzeFeld(const VemoString& feldkennung, const VemoString& wert) { setzeFeld(feldkennung, 1, 1, wert); }
    void entferneFeld(const VemoString& feldkennung, long index, long lfdNr);
    void setzeFallkennungDirekt(const Fallkennung& kennung) { fallkennung_ = kennung; }
    void setzeVordrucke(const std::vector<VemoString>& namen);
    const FeldSpeicher& felder() const { return felder_; }
    // Every setFeldWert the plug-in made, in order (for tests that count the writes).
    const std::vector<std::pair<FeldAdresse, VemoString>>& schreibvorgaenge() const { return schreibvorgaenge_; }
    void schreibvorgaengeLeeren() { schreibvorgaenge_.clear(); }
    // Every look-up then reaches the case's operations (for tests that record the host calls).
    void ohnePraesenzFilter() { praesenzFilter_ = nullptr; }

    // SteuerFallFeldWerte
    unsigned long zaehleGefuellteFelder(const VemoString& feldkennung, long lfdNr, long index) const override;

    // VemoSteuerFallBase
    void setFeldWert(const FeldSchluessel& schluessel, const VemoString& wert, bool flag) override;
    VemoString getFeldWert(bool& gefunden, const VemoString& feldkennung, long lfdNr, long index) override;
    bool existiertFeld(const char* feldkennung, long lfdNr, long index) override;
    bool istFeldGesetzt(int zusatz, const VemoString& feldkennung, long lfdNr, long index) override;
    bool istFeldVorhanden(const VemoString& feldkennung, long lfdNr, long index) override;
    bool hatVordruck(const VordruckId& id, int zusatz) override;
    FeldIterator* getFeldIterator() override;
    void setFallkennung(const Fallkennung& kennung) override;
    VemoString getZusatzCode() override;
    DatenLieferant getDatenLieferant() override;
    bool getZeitpunktB(VemoDate*& datum) override;
    bool getZeitpunktA(VemoDate*& datum) override;
    VemoString getIdPruefKontext() override;
    VemoString getKopfNummer() override;
    VemoString getKopfTextA() override;
    Unterfallart getUnterfallart() override;
    VemoString getKopfTextB() override;
    int getBufaNummer() override;
    VemoString getKopfTextC() override;

    // VemoErklSteuerFall
    VemoString getKennungsArt() override;
    VemoString getLangText() override;
    VemoString getKanal() override;
    VemoString getKopfTextD() override;
    VemoString getKopfTextE() override;

private:
    const VemoString* finde(const VemoString& feldkennung, long lfdNr, long index) const;
    void merke(FeldSpeicher::iterator it);
    void indexNeuAufbauen();

    Kopfdaten kopf_;
    // The fields in their order, and beside them a hash index over the fields whose Feldkennung
    // has seven digits, with a small filter of the Feldkennungen present: the rules ask for many
    // more fields than a return holds, and most answers are "not there".
    FeldSpeicher felder_;
    std::unordered_map<uint64_t, FeldSpeicher::iterator> index_;
    std::array<uint64_t, kFilterWoerter> filter_{};
    std::set<VemoString> vordrucke_;
    SpeicherFeldIterator iterator_;
    std::vector<std::pair<FeldAdresse, VemoString>> schreibvorgaenge_;
};

}  // namespace vemo
