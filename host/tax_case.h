// What the plug-in sees of the host's tax case: its fields, its header data and its
// identification block.
#pragma once

#include <array>

#include "host/field_key.h"
#include "host/vemo_string.h"
#include "plugin/period_keys.h"

namespace vemo {

// A tax number as an object.
class SteuerNummer {
public:
    SteuerNummer();
    explicit SteuerNummer(const VemoString& text);
    virtual ~SteuerNummer();
    const VemoString& getText() const { return text_; }

private:
    VemoString text_;
};

// Identification block of a case: tax number, tax id 1 and 2, sub-case kind and period.
class Fallkennung {
public:
    Fallkennung();
    Fallkennung(const SteuerNummer& steuerNummer, const VemoString& idNr1, const VemoString& idNr2,
                const Unterfallart& unterfallart, const Veranlagungszeitraum& zeitraum);

    VemoString getSteuerNummer() const { return steuerNummer_.getText(); }
    const VemoString& getIdNr1() const { return idNr1_; }
    const VemoString& getIdNr2() const { return idNr2_; }
    const Unterfallart& getUnterfallart() const { return unterfallart_; }
    const Veranlagungszeitraum& getVeranlagungszeitraum() const { return zeitraum_; }

private:
    SteuerNummer steuerNummer_;
    VemoString idNr1_;
    VemoString idNr2_;
    Unterfallart unterfallart_;
    Veranlagungszeitraum zeitraum_;
};

// The data supplier of a case: four texts.
class DatenLieferant {
public:
    DatenLieferant();
    DatenLieferant(const VemoString& t1, const VemoString& t2, const VemoString& t3, const VemoString& t4);
    // nr 1 to 4
    const VemoString& getText(int nr) const;

private:
    std::array<VemoString, 4> texte_;
};

// A date and time of the host; getFormatted takes strftime patterns such as "%Y%m%d".
class VemoDate {
public:
    VemoDate(int jahr, int monat, int tag, int stunde, int minute, int sekunde);
    virtual ~VemoDate();
    VemoString getFormatted(const VemoString& muster) const;

private:
    int jahr_, monat_, tag_, stunde_, minute_, sekunde_;
};

// The id of a form ("Vordruck") by its name, such as "ESt1A".
class VordruckId {
public:
    explicit VordruckId(const VemoString& name);
    const VemoString& getName() const { return name_; }

private:
    VemoString name_;
};

// Iterator over every field of a case; it starts on the first field and stays owned by the case.
class FeldIterator {
public:
    virtual ~FeldIterator();
    virtual void weiter() = 0;
    virtual VemoString getFeldkennungText() const = 0;
    virtual FeldSchluessel getFeldSchluessel() const = 0;
    virtual VemoString getWert() const = 0;
    bool hatAktuelles() const { return aktuell_; }

protected:
    bool aktuell_ = false;
};

// The case seen as its set of field values: what the base library's field counts take. It is
// only a view of the case; the counting is the host's own business.
class SteuerFallFeldWerte {
public:
    virtual ~SteuerFallFeldWerte();

protected:
    SteuerFallFeldWerte() = default;
    SteuerFallFeldWerte(const SteuerFallFeldWerte&) = default;
    SteuerFallFeldWerte& operator=(const SteuerFallFeldWerte&) = default;
};

class VemoSteuerFallBase : public SteuerFallFeldWerte {
public:
    ~VemoSteuerFallBase() override;

    virtual void setFeldWert(const FeldSchluessel& schluessel, const VemoString& wert, bool flag) = 0;
    // The bool is set by the case and not read back by the plug-in.
    virtual VemoString getFeldWert(bool& gefunden, const VemoString& feldkennung, long lfdNr, long index) = 0;
    virtual bool existiertFeld(const char* feldkennung, long lfdNr, long index) = 0;
    virtual bool istFeldGesetzt(int zusatz, const VemoString& feldkennung, long lfdNr, long index) = 0;
    virtual bool istFeldVorhanden(const VemoString& feldkennung, long lfdNr, long index) = 0;
    virtual bool hatVordruck(const VordruckId& id, int zusatz) = 0;
    virtual FeldIterator* getFeldIterator() = 0;
    virtual void setFallkennung(const Fallkennung& kennung) = 0;
    virtual VemoString getZusatzCode() = 0;
    virtual DatenLieferant getDatenLieferant() = 0;
    // On true the caller owns the date and deletes it.
    virtual bool getZeitpunktB(VemoDate*& datum) = 0;
    virtual bool getZeitpunktA(VemoDate*& datum) = 0;
    virtual VemoString getIdPruefKontext() = 0;
    virtual VemoString getKopfNummer() = 0;
    virtual VemoString getKopfTextA() = 0;
    virtual Unterfallart getUnterfallart() = 0;
    virtual VemoString getKopfTextB() = 0;
    virtual int getBufaNummer() = 0;
    virtual VemoString getKopfTextC() = 0;

    const Fallkennung& getFallkennung() const { return fallkennung_; }

protected:
    Fallkennung fallkennung_;
};

// A declaration case: the class the plug-in is registered for.
class VemoErklSteuerFall : public VemoSteuerFallBase {
public:
    ~VemoErklSteuerFall() override;

    virtual VemoString getKennungsArt() = 0;
    virtual VemoString getLangText() = 0;
    virtual VemoString getKanal() = 0;
    virtual VemoString getKopfTextD() = 0;
    virtual VemoString getKopfTextE() = 0;
};

}  // namespace vemo
