// Our in-memory tax case: fields in a sorted store, header data and identification block as plain
// values. It is the case the command-line host and the tests hand to the plug-in.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "host/tax_case.h"
#include "platform/case/field_number.h"

namespace vemo {

// A field address; ordered by Feldkennung, index and running number.
struct FeldAdresse {
    VemoString feldkennung;
    long index = 1;
    long lfdNr = 1;
    bool operator<(const FeldAdresse& o) const {
        // Two Feldkennungen of seven characters, as nearly all are, compare as their words with
        // the first character highest, which orders as the text comparison does, without its call.
        if (feldkennung.size() == 7 && o.feldkennung.size() == 7) {
            const uint64_t a = feldnummer::inTextFolge(feldnummer::textWort(feldkennung.c_str()));
            const uint64_t b = feldnummer::inTextFolge(feldnummer::textWort(o.feldkennung.c_str()));
            if (a != b) return a < b;
        } else if (const int k = feldkennung.compare(o.feldkennung); k != 0) {
            return k < 0;
        }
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

// Memory for the nodes of the field store. A batch builds and drops one case after the other, each
// with its few dozen fields: the nodes of a case dropped wait in a list for the next case instead
// of going back to the general allocator, which hands such a run of them out again only on its
// slow path. The list belongs to the thread and keeps at most kHoechstens nodes (about 128 KB);
// they are not given back when the thread ends.
template <typename T>
class KnotenVorrat {
public:
    using value_type = T;
    static constexpr std::size_t kHoechstens = 1024;

    KnotenVorrat() noexcept = default;
    template <typename U>
    KnotenVorrat(const KnotenVorrat<U>&) noexcept {}

    T* allocate(std::size_t n) {
        Liste& l = liste();
        if (n == 1 && l.kopf != nullptr) {
            Frei* f = l.kopf;
            l.kopf = f->naechster;
            --l.anzahl;
            return reinterpret_cast<T*>(f);
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }

    void deallocate(T* p, std::size_t n) noexcept {
        Liste& l = liste();
        if (n == 1 && l.anzahl < kHoechstens) {
            Frei* f = reinterpret_cast<Frei*>(p);
            f->naechster = l.kopf;
            l.kopf = f;
            ++l.anzahl;
            return;
        }
        ::operator delete(p);
    }

    friend bool operator==(const KnotenVorrat&, const KnotenVorrat&) noexcept { return true; }
    friend bool operator!=(const KnotenVorrat&, const KnotenVorrat&) noexcept { return false; }

private:
    struct Frei {
        Frei* naechster;
    };
    struct Liste {
        Frei* kopf = nullptr;
        std::size_t anzahl = 0;
    };
    static_assert(sizeof(T) >= sizeof(Frei), "a node holds the link of the list");
    static Liste& liste() {
        static thread_local Liste l;
        return l;
    }
};

using FeldSpeicher =
    std::map<FeldAdresse, VemoString, std::less<FeldAdresse>, KnotenVorrat<std::pair<const FeldAdresse, VemoString>>>;

class SpeicherFeldIterator : public FeldIterator {
public:
    explicit SpeicherFeldIterator(FeldSpeicher& felder);
    void neuStarten();
    void weiter() override;
    VemoString getFeldkennungText() const override;
    FeldSchluessel getFeldSchluessel() const override;
    VemoString getWert() const override;
    // The field the iterator stands on (the end of the store when none); its case writes its value
    // through it.
    FeldSpeicher::iterator position() const { return pos_; }

private:
    FeldSpeicher& felder_;
    FeldSpeicher::iterator pos_;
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
    // Every field of the list, as setzeFeld one after the other would set them (of an address
    // listed twice the later value stays). On an empty case the store is built at once: the
    // fields of a case file arrive all together and need neither a search per field nor a
    // growing index.
    void setzeFelder(const std::vector<std::pair<FeldAdresse, VemoString>>& felder);
    // The case afresh: afterwards it holds what an empty case given this header, these fields
    // (as setzeFelder sets them), these forms and this identification holds, with an empty log of
    // writes, whatever it held before. A batch builds one case after the other in one object: when
    // the new case has the fields of the one before, only the values change, and the nodes of the
    // store, its index and its filter stay (the fields the plug-in wrote into the case before go).
    // folge, when the caller has it: every field's packed address (packeAdresse) beside its place
    // in felder, sorted, one entry per field.
    using FeldFolge = std::vector<std::pair<uint64_t, std::size_t>>;
    void neuAufbauen(const Kopfdaten& kopf, const std::vector<std::pair<FeldAdresse, VemoString>>& felder,
                     const std::vector<VemoString>& vordrucke, const Fallkennung& kennung,
                     const FeldFolge* folge = nullptr);
    // The address packed into one number in the order of the store (a Feldkennung of seven
    // digits, index and running number from 0 to 2^20 - 1); false for any other address.
    static bool packeAdresse(const FeldAdresse& adresse, uint64_t& gepackt);
    // The packed address of the Feldkennung of seven digits with this number, index and running
    // number (each from 0 to 2^20 - 1).
    static constexpr uint64_t packeTeile(uint32_t nummer, long index, long lfdNr) {
        return (static_cast<uint64_t>(nummer) << 40) | (static_cast<uint64_t>(index) << 20) |
               static_cast<uint64_t>(lfdNr);
    }
    void entferneFeld(const VemoString& feldkennung, long index, long lfdNr);
    void setzeFallkennungDirekt(const Fallkennung& kennung) { fallkennung_ = kennung; }
    void setzeVordrucke(const std::vector<VemoString>& namen);
    const FeldSpeicher& felder() const { return felder_; }
    // True when every field's address packs (packeAdresse): each Feldkennung then has seven
    // digits, and the store's order is that of the fields' numbers. The index holds exactly the
    // fields whose address packs, so this costs no walk through the store.
    bool alleAdressenGepackt() const { return indexBelegt_ == felder_.size(); }
    // Every setFeldWert the plug-in made, in order (for tests that look at the writes). The list is
    // made from the case's own log when asked for after a write.
    const std::vector<std::pair<FeldAdresse, VemoString>>& schreibvorgaenge() const;
    std::size_t anzahlSchreibvorgaenge() const { return schreibLog_.size(); }
    void schreibvorgaengeLeeren();
    // False only when the case holds no field of this Feldkennung at all: the quick answer of
    // every look-up for the many fields a return does not hold. True for a text that is not seven
    // characters long, which the filter does not cover.
    bool kannVorhandenSein(const char* feldkennung) const;

    // How many filled fields carry this Feldkennung at that running number and index; -9 for the
    // running number and -1 for the index mean "any". The base library's field counts read the
    // case through it (virtual, so that tests can record the counts a check makes).
    virtual unsigned long zaehleGefuellteFelder(const VemoString& feldkennung, long lfdNr, long index) const;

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
    // The index finds a field by its Feldkennung's seven digits as the word a look-up reads
    // (siebenZeichen; no digit is zero, so no key is the word 0) and by index and running number
    // packed as in packeTeile: the look-up takes them as they come, without reading the digits
    // as a number.
    struct IndexSchluessel {
        uint64_t wort;
        uint64_t stelle;  // index << 20 | running number
    };
    // One slot of the index: the key of a field and its place in the store (wort 0: free).
    struct IndexEintrag {
        IndexSchluessel schluessel;
        FeldSpeicher::iterator feld;
    };
    // The index key of a field whose address packs (packed is that address) and whose
    // Feldkennung has these seven characters.
    static IndexSchluessel indexSchluessel(const char* siebenZiffern, uint64_t gepackt) {
        return IndexSchluessel{feldnummer::siebenZeichen(siebenZiffern), gepackt & ((uint64_t{1} << 40) - 1)};
    }

    // The filter's bit of a Feldkennung of seven characters (of any seven, a zero among them too),
    // from the word of its characters as a look-up reads them.
    static unsigned filterBit(uint64_t wort) { return static_cast<unsigned>((wort * 0x9E3779B97F4A7C15ull) >> 52); }
    static bool filterBit(const char* feldkennung, std::size_t laenge, unsigned& bit) {
        if (laenge != 7) return false;
        bit = filterBit(feldnummer::siebenZeichen(feldkennung));
        return true;
    }
    // True when the filter rules the Feldkennung out (laenge characters).
    bool filterVerneint(const char* feldkennung, std::size_t laenge) const {
        unsigned bit = 0;
        return filterBit(feldkennung, laenge, bit) && (filter_[bit / 64] >> (bit % 64) & 1u) == 0;
    }
    // The filter rules out the Feldkennung of seven characters with this word.
    bool filterVerneintWort(uint64_t wort) const {
        const unsigned bit = filterBit(wort);
        return (filter_[bit / 64] >> (bit % 64) & 1u) == 0;
    }
    // feldkennung: laenge characters and a terminating zero.
    const VemoString* finde(const char* feldkennung, std::size_t laenge, long lfdNr, long index) const;
    // Whether the case holds the field: the presence tests of a check, nearly all of them for a
    // Feldkennung of seven characters that the filter rules out. That answer takes no call and
    // no saved register; any other goes on in a call of its own.
    bool enthaelt(const VemoString& feldkennung, long lfdNr, long index) const;
    bool enthaeltSieben(uint64_t wort, const char* feldkennung, long lfdNr, long index) const;
    bool enthaeltImSpeicher(const char* feldkennung, std::size_t laenge, long lfdNr, long index) const;
    bool enthaeltGemessen(const char* feldkennung, long lfdNr, long index) const;  // a terminated text of any length
    // zaehleGefuellteFelder for any index or running number: a walk through the Feldkennung's fields.
    unsigned long zaehleImSpeicher(const VemoString& feldkennung, long lfdNr, long index) const;
    // A Feldkennung of seven characters that the filter lets pass, read as one word (character i
    // in byte i): through the index when it is seven digits, else in the store.
    const VemoString* findeSieben(uint64_t wort, const char* feldkennung, long lfdNr, long index) const;
    // An address that the index does not cover (another kind of Feldkennung, a large number).
    const VemoString* findeImSpeicher(const char* feldkennung, std::size_t laenge, long lfdNr, long index) const;
    // A Feldkennung as a text object: one of seven is read as one word with its terminator.
    const VemoString* finde(const VemoString& feldkennung, long lfdNr, long index) const;
    void merke(FeldSpeicher::iterator it);
    void filterNeuAufbauen();  // the filter for the fields of the store
    // The fields of the list, in the order folge_ gives, into the empty store.
    void baueAusFolge(const std::vector<std::pair<FeldAdresse, VemoString>>& felder);
    // The values of the list into the fields of the store, when the store holds the list's fields
    // and, beside them, only fields the plug-in wrote; false (and the store possibly without some
    // of those written fields) otherwise.
    // wieDavor: the list has the addresses of the one before at the same places (ziele_ holds
    // their fields).
    bool wertErsetzen(const std::vector<std::pair<FeldAdresse, VemoString>>& felder, bool wieDavor);
    // Every field of the list, each packed address beside its place in the list (sorted);
    // true when every address packs.
    static bool packeAlle(const std::vector<std::pair<FeldAdresse, VemoString>>& felder, FeldFolge& folge);
    // gepackt: the packed address of the field, every bit set for one whose address does not pack.
    void merke(FeldSpeicher::iterator it, uint64_t gepackt);
    void indexAnlegen(std::size_t felder);  // an empty table for this many fields
    void indexNeuAufbauen();                // the table for the fields of the store
    std::size_t indexPlatz(IndexSchluessel schluessel) const;
    const IndexEintrag* indexSuche(IndexSchluessel schluessel) const;  // nullptr if none
    void indexSetze(IndexSchluessel schluessel, FeldSpeicher::iterator feld);
    void indexEntferne(IndexSchluessel schluessel);

    Kopfdaten kopf_;
    // The fields in their order, and beside them a hash index over the fields whose Feldkennung
    // has seven digits, with a small filter of the Feldkennungen present: the rules ask for many
    // more fields than a return holds, and most answers are "not there". The index is one table
    // (open addressing with linear probing, a power of two in size, at most half full), so a case
    // costs one allocation for it rather than one per field.
    FeldSpeicher felder_;
    std::vector<IndexEintrag> index_;
    std::size_t indexBelegt_ = 0;
    std::size_t indexMaske_ = 0;      // the table size less one (0 while there is none)
    unsigned indexVerschiebung_ = 0;  // 64 less the bits of the table size
    // The filter: 4096 bits over the Feldkennungen of seven characters present.
    static constexpr unsigned kFilterWoerter = 64;
    std::array<uint64_t, kFilterWoerter> filter_{};
    std::set<VemoString> vordrucke_;
    SpeicherFeldIterator iterator_;
    // The log of the plug-in's writes. A check writes a few dozen amounts back in their canonical
    // form, each a few bytes: the log keeps every write's Feldkennung and value side by side in one
    // piece of memory kept from check to check, rather than two texts and an address per write.
    struct Schreibvorgang {
        long index;
        long lfdNr;
        std::size_t anfang;  // the Feldkennung's first byte in schreibText_, its value after it
        std::size_t kennungLaenge;
        std::size_t wertLaenge;
    };
    void schreibvorgangMerken(const VemoString& kennung, long index, long lfdNr, const VemoString& wert);
    std::vector<Schreibvorgang> schreibLog_;
    std::vector<char> schreibText_;
    std::size_t schreibTextBelegt_ = 0;
    // The log as the list schreibvorgaenge() gives, made when asked for.
    mutable std::vector<std::pair<FeldAdresse, VemoString>> schreibListe_;
    mutable bool schreibListeAktuell_ = true;
    // While the case is built: the packed address of every field of the list beside its place
    // there, sorted (its memory kept from case to case, not copied with the case).
    FeldFolge folge_;
    // Each field of the list: its value in the store and its place in the list. Valid (zieleGueltig_)
    // from the build of the list until anything but the plug-in's writes changes the store: those
    // write the list's fields in place and add others, which the next build removes.
    std::vector<std::pair<VemoString*, std::size_t>> ziele_;
    bool zieleGueltig_ = false;
    std::array<uint64_t, kFilterWoerter> filterDerListe_{};  // the filter of the list's fields alone
};

}  // namespace vemo
