#include "platform/case/memory_case.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/case/field_number.h"
#include "platform/case/short_copy.h"

namespace vemo {

SpeicherFeldIterator::SpeicherFeldIterator(FeldSpeicher& felder) : felder_(felder), pos_(felder.begin()) {
    aktuell_ = pos_ != felder_.end();
}

void SpeicherFeldIterator::neuStarten() {
    pos_ = felder_.begin();
    aktuell_ = pos_ != felder_.end();
}

void SpeicherFeldIterator::weiter() {
    if (pos_ != felder_.end()) ++pos_;
    aktuell_ = pos_ != felder_.end();
}

VemoString SpeicherFeldIterator::getFeldkennungText() const {
    return aktuell_ ? pos_->first.feldkennung : VemoString();
}

FeldSchluessel SpeicherFeldIterator::getFeldSchluessel() const {
    if (!aktuell_) return FeldSchluessel();
    return FeldSchluessel(0, pos_->first.feldkennung, static_cast<int>(pos_->first.index),
                          static_cast<int>(pos_->first.lfdNr));
}

VemoString SpeicherFeldIterator::getWert() const { return aktuell_ ? kurzerText(pos_->second) : VemoString(); }

namespace {

// A Feldkennung of seven digits, index and running number below 2^20 packed into one number, in
// the order of the addresses themselves.
bool packe(const char* kennung, std::size_t laenge, long index, long lfdNr, uint64_t& schluessel, uint32_t& zahl) {
    if (laenge != 7 || index < 0 || lfdNr < 0 || index >= (1L << 20) || lfdNr >= (1L << 20)) return false;
    // Every look-up of a field present passes here: the seven digits are read without a branch
    // per character, a character that is not a digit found once at the end.
    uint32_t z = 0;
    unsigned keineZiffer = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(kennung[i])) - '0';
        keineZiffer |= static_cast<unsigned>(d > 9);
        z = z * 10 + d;
    }
    if (keineZiffer != 0) return false;
    zahl = z;
    schluessel = SpeicherSteuerFall::packeTeile(z, index, lfdNr);
    return true;
}

// Equal Feldkennungen; one of seven characters is compared as the word a look-up reads.
bool gleicheKennung(const VemoString& a, const VemoString& b) {
    if (a.size() != b.size()) return false;
    if (a.size() == 7) return feldnummer::siebenZeichen(a.data()) == feldnummer::siebenZeichen(b.data());
    return a == b;
}

// No packed address has every bit set: it marks a field without one.
constexpr uint64_t kNichtGepackt = ~uint64_t{0};

// Room in the index for the fields the plug-in adds to a case (internal values, derived fields).
constexpr std::size_t kIndexReserve = 8;
// Room in the log of writes from the first write on: a check writes a few fields or a few dozen.
constexpr std::size_t kErsteSchreibvorgaenge = 8;
// Room for their Feldkennungen and values from the first write on.
constexpr std::size_t kErsterSchreibText = 256;

}  // namespace

SpeicherSteuerFall::SpeicherSteuerFall() : iterator_(felder_) {}

SpeicherSteuerFall::SpeicherSteuerFall(const SpeicherSteuerFall& o)
    : VemoErklSteuerFall(o),
      kopf_(o.kopf_),
      felder_(o.felder_),
      filter_(o.filter_),
      vordrucke_(o.vordrucke_),
      iterator_(felder_),
      schreibLog_(o.schreibLog_),
      schreibText_(o.schreibText_),
      schreibTextBelegt_(o.schreibTextBelegt_),
      schreibListeAktuell_(o.schreibLog_.empty()) {
    indexNeuAufbauen();
}

SpeicherSteuerFall& SpeicherSteuerFall::operator=(const SpeicherSteuerFall& o) {
    if (this == &o) return *this;
    zieleGueltig_ = false;
    fallkennung_ = o.fallkennung_;
    kopf_ = o.kopf_;
    felder_ = o.felder_;
    filter_ = o.filter_;
    vordrucke_ = o.vordrucke_;
    schreibLog_ = o.schreibLog_;
    // The text's memory stays for the writes to come (a benchmark or a test copies a case back
    // before every check): only the part in use is copied.
    if (schreibText_.size() < o.schreibTextBelegt_) schreibText_.resize(o.schreibTextBelegt_);
    std::copy(o.schreibText_.begin(), o.schreibText_.begin() + static_cast<std::ptrdiff_t>(o.schreibTextBelegt_),
              schreibText_.begin());
    schreibTextBelegt_ = o.schreibTextBelegt_;
    schreibListe_.clear();
    schreibListeAktuell_ = schreibLog_.empty();
    indexNeuAufbauen();
    iterator_.neuStarten();
    return *this;
}

SpeicherSteuerFall::~SpeicherSteuerFall() = default;

// ---- the index ----

inline std::size_t SpeicherSteuerFall::indexPlatz(IndexSchluessel schluessel) const {
    // The top bits of a Fibonacci product: only they depend on every bit of the word and the
    // place, which is mostly index 1, number 1.
    return static_cast<std::size_t>(((schluessel.wort ^ schluessel.stelle) * 0x9E3779B97F4A7C15ull) >>
                                    indexVerschiebung_);
}

inline const SpeicherSteuerFall::IndexEintrag* SpeicherSteuerFall::indexSuche(IndexSchluessel schluessel) const {
    if (indexMaske_ == 0) return nullptr;  // no table yet
    for (std::size_t i = indexPlatz(schluessel);; i = (i + 1) & indexMaske_) {
        const IndexEintrag& e = index_[i];
        if (e.schluessel.wort == schluessel.wort && e.schluessel.stelle == schluessel.stelle) return &e;
        if (e.schluessel.wort == 0) return nullptr;
    }
}

// An empty table with room for this many fields, and for a few the plug-in adds before it grows.
void SpeicherSteuerFall::indexAnlegen(std::size_t felder) {
    std::size_t groesse = 16;
    unsigned bits = 4;
    while (groesse < 2 * (felder + kIndexReserve)) groesse *= 2, ++bits;
    index_.assign(groesse, IndexEintrag{IndexSchluessel{0, 0}, felder_.end()});
    indexBelegt_ = 0;
    indexMaske_ = groesse - 1;
    indexVerschiebung_ = 64 - bits;
}

void SpeicherSteuerFall::indexNeuAufbauen() {
    indexAnlegen(felder_.size());
    for (auto it = felder_.begin(); it != felder_.end(); ++it) merke(it);
}

void SpeicherSteuerFall::indexSetze(IndexSchluessel schluessel, FeldSpeicher::iterator feld) {
    if (2 * (indexBelegt_ + 1) > index_.size()) {
        // Full to the half: a table of at least twice the size takes the entries.
        std::vector<IndexEintrag> alt;
        alt.swap(index_);
        indexAnlegen(alt.size());
        for (const IndexEintrag& e : alt)
            if (e.schluessel.wort != 0) indexSetze(e.schluessel, e.feld);
    }
    const std::size_t maske = index_.size() - 1;
    std::size_t i = indexPlatz(schluessel);
    while (index_[i].schluessel.wort != 0 &&
           (index_[i].schluessel.wort != schluessel.wort || index_[i].schluessel.stelle != schluessel.stelle))
        i = (i + 1) & maske;
    if (index_[i].schluessel.wort == 0) ++indexBelegt_;
    index_[i] = IndexEintrag{schluessel, feld};
}

void SpeicherSteuerFall::indexEntferne(IndexSchluessel schluessel) {
    const IndexEintrag* e = indexSuche(schluessel);
    if (e == nullptr) return;
    // Backward shift: each later entry of the probe run that may sit in the gap moves into it, so
    // no search stops early at a slot that was freed.
    const std::size_t maske = index_.size() - 1;
    std::size_t luecke = static_cast<std::size_t>(e - index_.data());
    for (std::size_t j = (luecke + 1) & maske; index_[j].schluessel.wort != 0; j = (j + 1) & maske) {
        const std::size_t heim = indexPlatz(index_[j].schluessel);
        // Entry j must stay when its home slot lies cyclically within (luecke, j].
        const bool bleibt = luecke <= j ? (heim > luecke && heim <= j) : (heim > luecke || heim <= j);
        if (!bleibt) {
            index_[luecke] = index_[j];
            luecke = j;
        }
    }
    index_[luecke].schluessel = IndexSchluessel{0, 0};
    --indexBelegt_;
}

void SpeicherSteuerFall::merke(FeldSpeicher::iterator it) {
    const FeldAdresse& a = it->first;
    uint64_t schluessel = 0;
    uint32_t zahl = 0;
    const bool gepackt = packe(a.feldkennung.data(), a.feldkennung.size(), a.index, a.lfdNr, schluessel, zahl);
    merke(it, gepackt ? schluessel : kNichtGepackt);
}

void SpeicherSteuerFall::merke(FeldSpeicher::iterator it, uint64_t gepackt) {
    // Every stored Feldkennung of seven characters enters the filter, packable or not.
    unsigned bit = 0;
    const VemoString& k = it->first.feldkennung;
    if (filterBit(k.c_str(), k.size(), bit)) filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    if (gepackt != kNichtGepackt) indexSetze(indexSchluessel(k.c_str(), gepackt), it);
}

// ---- building the case ----

void SpeicherSteuerFall::setzeFeld(const VemoString& feldkennung, long index, long lfdNr, const VemoString& wert) {
    zieleGueltig_ = false;
    merke(felder_.insert_or_assign(FeldAdresse{feldkennung, index, lfdNr}, wert).first);
}

bool SpeicherSteuerFall::packeAdresse(const FeldAdresse& a, uint64_t& gepackt) {
    // Every field of every case read passes here: the seven digits are checked and read as one
    // word of eight bytes, a "0" before them (the text's terminating zero makes the eighth byte).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    uint32_t z = 0;
    return packe(a.feldkennung.data(), a.feldkennung.size(), a.index, a.lfdNr, gepackt, z);
#endif
    const VemoString& k = a.feldkennung;
    if (k.size() != 7 || a.index < 0 || a.lfdNr < 0 || a.index >= (1L << 20) || a.lfdNr >= (1L << 20)) return false;
    uint64_t w = 0;
    std::memcpy(&w, k.c_str(), 8);
    w = (w << 8) | 0x30;  // the first character in the lowest byte, as the text is in memory
    constexpr uint64_t kHoch = 0xF0F0F0F0F0F0F0F0ull, kNull = 0x3030303030303030ull;
    // Each byte 0x30 to 0x39: its high half 3, also after adding 6 (no byte carries into the next).
    if ((w & kHoch) != kNull || ((w + 0x0606060606060606ull) & kHoch) != kNull) return false;
    w = ((w & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;      // pairs of digits
    w = ((w & 0x00FF00FF00FF00FFull) * 6553601) >> 16;  // groups of four
    const auto zahl = static_cast<uint32_t>(((w & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32);
    gepackt = packeTeile(zahl, a.index, a.lfdNr);
    return true;
}

bool SpeicherSteuerFall::packeAlle(const std::vector<std::pair<FeldAdresse, VemoString>>& felder, FeldFolge& folge) {
    // The packed address orders as the store does; sorted with the position in the list beside
    // it, the last of a run of equal addresses is the value that setzeFeld would have left.
    folge.clear();
    folge.reserve(felder.size());
    for (std::size_t i = 0; i < felder.size(); ++i) {
        const FeldAdresse& a = felder[i].first;
        uint64_t schluessel = 0;
        uint32_t zahl = 0;
        if (!packe(a.feldkennung.data(), a.feldkennung.size(), a.index, a.lfdNr, schluessel, zahl)) return false;
        folge.emplace_back(schluessel, i);
    }
    if (!std::is_sorted(folge.begin(), folge.end())) std::sort(folge.begin(), folge.end());
    return true;
}

void SpeicherSteuerFall::setzeFelder(const std::vector<std::pair<FeldAdresse, VemoString>>& felder) {
    if (!felder_.empty() || !packeAlle(felder, folge_)) {
        // Another kind of address, or a case that already holds fields: one by one.
        for (const auto& [adresse, wert] : felder) setzeFeld(adresse.feldkennung, adresse.index, adresse.lfdNr, wert);
        return;
    }
    baueAusFolge(felder);
}

void SpeicherSteuerFall::filterNeuAufbauen() {
    filter_.fill(0);
    unsigned bit = 0;
    for (const auto& [a, wert] : felder_)
        if (filterBit(a.feldkennung.c_str(), a.feldkennung.size(), bit)) filter_[bit / 64] |= uint64_t{1} << (bit % 64);
}

void SpeicherSteuerFall::baueAusFolge(const std::vector<std::pair<FeldAdresse, VemoString>>& felder) {
    indexAnlegen(folge_.size());
    ziele_.clear();
    for (std::size_t k = 0; k < folge_.size(); ++k) {
        if (k + 1 < folge_.size() && folge_[k + 1].first == folge_[k].first) continue;
        const auto& [adresse, wert] = felder[folge_[k].second];
        const FeldSpeicher::iterator it = felder_.emplace_hint(felder_.end(), adresse, wert);
        merke(it, folge_[k].first);
        ziele_.emplace_back(&it->second, folge_[k].second);
    }
    // The store holds the list's fields: the filter to go back to when the fields written later go.
    filterDerListe_ = filter_;
    zieleGueltig_ = true;
}

bool SpeicherSteuerFall::wertErsetzen(const std::vector<std::pair<FeldAdresse, VemoString>>& felder, bool wieDavor) {
    // Every field of the list must be in the store already; the first one missing ends the
    // attempt, before anything was changed. A list of the addresses of the one before finds its
    // fields where they were.
    if (!wieDavor) {
        zieleGueltig_ = false;
        ziele_.clear();
        for (std::size_t k = 0; k < folge_.size(); ++k) {
            if (k + 1 < folge_.size() && folge_[k + 1].first == folge_[k].first) continue;
            const IndexEintrag* e =
                indexSuche(indexSchluessel(felder[folge_[k].second].first.feldkennung.c_str(), folge_[k].first));
            if (e == nullptr) return false;
            ziele_.emplace_back(&e->feld->second, folge_[k].second);
        }
    }
    // The store holds the fields of the case before and those the plug-in wrote into it: of the
    // written ones, those the list does not hold go.
    const auto inDerListe = [this](uint64_t schluessel) {
        const auto p = std::lower_bound(folge_.begin(), folge_.end(), std::make_pair(schluessel, std::size_t{0}));
        return p != folge_.end() && p->first == schluessel;
    };
    bool entfernt = false;
    for (const Schreibvorgang& s : schreibLog_) {
        const char* kennung = schreibText_.data() + s.anfang;
        uint64_t schluessel = 0;
        uint32_t zahl = 0;
        const bool gepackt = packe(kennung, s.kennungLaenge, s.index, s.lfdNr, schluessel, zahl);
        if (gepackt && inDerListe(schluessel)) continue;
        FeldSpeicher::iterator it = felder_.end();
        if (gepackt) {
            const IndexSchluessel i = indexSchluessel(kennung, schluessel);
            if (const IndexEintrag* e = indexSuche(i); e != nullptr) {
                it = e->feld;
                indexEntferne(i);
            }
        } else {
            it = felder_.find(FeldAdresse{VemoString(kennung, s.kennungLaenge), s.index, s.lfdNr});
        }
        if (it == felder_.end()) continue;  // written twice
        felder_.erase(it);
        entfernt = true;
    }
    // Anything else in the store (a field set by hand): built anew.
    if (felder_.size() != ziele_.size()) return false;
    // The nodes found above are still there: only fields outside the list went.
    // A value as long as the one before (a code, a marker, an amount of as many digits) is
    // copied over it in place.
    for (const auto& [ziel, platz] : ziele_) {
        const VemoString& wert = felder[platz].second;
        if (ziel->size() == wert.size())
            kurzKopieren(&(*ziel)[0], wert.data(), wert.size());
        else
            *ziel = wert;
    }
    // A field that went may leave its Feldkennung's bit behind; the store now holds the list's
    // fields, whose filter was kept when it was the list before.
    if (entfernt) {
        if (wieDavor)
            filter_ = filterDerListe_;
        else
            filterNeuAufbauen();
    }
    zieleGueltig_ = true;
    return true;
}

void SpeicherSteuerFall::neuAufbauen(const Kopfdaten& kopf,
                                     const std::vector<std::pair<FeldAdresse, VemoString>>& felder,
                                     const std::vector<VemoString>& vordrucke, const Fallkennung& kennung,
                                     const FeldFolge* folge) {
    kopf_ = kopf;
    fallkennung_ = kennung;
    // The forms of one line are mostly those of the line before, in the same order.
    if (!std::equal(vordrucke.begin(), vordrucke.end(), vordrucke_.begin(), vordrucke_.end()))
        setzeVordrucke(vordrucke);
    bool gepackt = true;
    // The fields of the case before at the same places of the list: the store's nodes for them
    // are known from then (ziele_), as long as nothing but the plug-in's writes came between.
    bool wieDavor = false;
    if (folge != nullptr && folge->size() == felder.size()) {
        wieDavor = zieleGueltig_ && *folge == folge_;
        if (!wieDavor) folge_.assign(folge->begin(), folge->end());
    } else {
        gepackt = packeAlle(felder, folge_);
        wieDavor = false;
    }
    // A case with the fields of the one before (a batch of one kind of return) only takes the
    // new values; any other is built as in an empty case.
    if (!gepackt || !wertErsetzen(felder, wieDavor)) {
        felder_.clear();
        filter_.fill(0);
        if (gepackt) {
            baueAusFolge(felder);
        } else {
            zieleGueltig_ = false;
            indexAnlegen(0);
            for (const auto& [adresse, wert] : felder)
                setzeFeld(adresse.feldkennung, adresse.index, adresse.lfdNr, wert);
        }
    }
    // Before the plug-in writes: the store holds the list's fields and nothing else.
    if (zieleGueltig_ && !wieDavor) filterDerListe_ = filter_;
    schreibvorgaengeLeeren();
    iterator_.neuStarten();
}

void SpeicherSteuerFall::entferneFeld(const VemoString& feldkennung, long index, long lfdNr) {
    zieleGueltig_ = false;
    const auto it = felder_.find(FeldAdresse{feldkennung, index, lfdNr});
    if (it == felder_.end()) return;
    uint64_t schluessel = 0;
    uint32_t zahl = 0;
    if (packe(feldkennung.data(), feldkennung.size(), index, lfdNr, schluessel, zahl))
        indexEntferne(indexSchluessel(feldkennung.data(), schluessel));
    // An iterator on the field goes on to the next one, so that it never stands on a field gone.
    if (iterator_.position() == it) iterator_.weiter();
    felder_.erase(it);
}

void SpeicherSteuerFall::setzeVordrucke(const std::vector<VemoString>& namen) {
    vordrucke_ = std::set<VemoString>(namen.begin(), namen.end());
}

// ---- the look-ups ----

bool SpeicherSteuerFall::kannVorhandenSein(const char* feldkennung) const {
    return !filterVerneint(feldkennung, std::strlen(feldkennung));
}

// Every look-up of a check comes here, most of them for fields the return does not hold: the
// filter is read in the operation itself, which then returns at once; the index and the store are
// searched in calls of their own.
inline const VemoString* SpeicherSteuerFall::finde(const char* feldkennung, std::size_t laenge, long lfdNr,
                                                   long index) const {
    if (laenge == 7) {
        // The filter holds every stored Feldkennung of seven characters, so a miss there is final.
        const uint64_t wort = feldnummer::siebenZeichen(feldkennung);
        if (filterVerneintWort(wort)) return nullptr;
        return findeSieben(wort, feldkennung, lfdNr, index);
    }
    return findeImSpeicher(feldkennung, laenge, lfdNr, index);
}

inline const VemoString* SpeicherSteuerFall::finde(const VemoString& feldkennung, long lfdNr, long index) const {
    if (feldkennung.size() == 7) {
        const uint64_t wort = feldnummer::textWort(feldkennung.c_str());
        if (filterVerneintWort(wort)) return nullptr;
        return findeSieben(wort, feldkennung.c_str(), lfdNr, index);
    }
    return findeImSpeicher(feldkennung.c_str(), feldkennung.size(), lfdNr, index);
}

inline bool SpeicherSteuerFall::enthaelt(const VemoString& feldkennung, long lfdNr, long index) const {
    if (__builtin_expect(feldkennung.size() == 7, 1)) {
        const uint64_t wort = feldnummer::textWort(feldkennung.c_str());
        if (__builtin_expect(filterVerneintWort(wort), 1)) return false;
        return enthaeltSieben(wort, feldkennung.c_str(), lfdNr, index);
    }
    return enthaeltImSpeicher(feldkennung.c_str(), feldkennung.size(), lfdNr, index);
}

[[gnu::noinline]] bool SpeicherSteuerFall::enthaeltSieben(uint64_t wort, const char* feldkennung, long lfdNr,
                                                          long index) const {
    return findeSieben(wort, feldkennung, lfdNr, index) != nullptr;
}

[[gnu::noinline]] bool SpeicherSteuerFall::enthaeltImSpeicher(const char* feldkennung, std::size_t laenge, long lfdNr,
                                                              long index) const {
    return findeImSpeicher(feldkennung, laenge, lfdNr, index) != nullptr;
}

const VemoString* SpeicherSteuerFall::findeSieben(uint64_t wort, const char* feldkennung, long lfdNr,
                                                  long index) const {
    // The index holds every field whose address packs (seven digits, index and running number
    // from 0 to 2^20 - 1); beside them the store holds others only when their count differs.
    constexpr unsigned long kGrenze = 1UL << 20;
    if ((static_cast<unsigned long>(index) | static_cast<unsigned long>(lfdNr)) < kGrenze) {
        const uint64_t stelle = static_cast<uint64_t>(index) << 20 | static_cast<uint64_t>(lfdNr);
        if (const IndexEintrag* e = indexSuche(IndexSchluessel{wort, stelle})) return &e->feld->second;
        if (alleAdressenGepackt() || feldnummer::nurZiffern(wort)) return nullptr;
    } else if (alleAdressenGepackt()) {
        return nullptr;
    }
    return findeImSpeicher(feldkennung, 7, lfdNr, index);
}

const VemoString* SpeicherSteuerFall::findeImSpeicher(const char* feldkennung, std::size_t laenge, long lfdNr,
                                                      long index) const {
    const auto it = felder_.find(FeldAdresse{VemoString(feldkennung, laenge), index, lfdNr});
    return it == felder_.end() ? nullptr : &it->second;
}

unsigned long SpeicherSteuerFall::zaehleGefuellteFelder(const VemoString& feldkennung, long lfdNr, long index) const {
    // The counts of a check ask for one field (of the case or, mostly, not): that answer is the
    // look-up's, without the registers that the walk through the store needs.
    if (lfdNr >= 0 && index >= 0) return finde(feldkennung, lfdNr, index) != nullptr ? 1 : 0;
    return zaehleImSpeicher(feldkennung, lfdNr, index);
}

[[gnu::noinline]] unsigned long SpeicherSteuerFall::zaehleImSpeicher(const VemoString& feldkennung, long lfdNr,
                                                                    long index) const {
    unsigned long n = 0;
    for (auto it = felder_.lower_bound(FeldAdresse{feldkennung, LONG_MIN, LONG_MIN});
         it != felder_.end() && it->first.feldkennung == feldkennung; ++it) {
        if ((index < 0 || it->first.index == index) && (lfdNr < 0 || it->first.lfdNr == lfdNr)) ++n;
    }
    return n;
}

inline void SpeicherSteuerFall::schreibvorgangMerken(const VemoString& kennung, long index, long lfdNr,
                                                     const VemoString& wert) {
    const std::size_t n = kennung.size() + wert.size();
    if (schreibText_.size() - schreibTextBelegt_ < n)
        schreibText_.resize(std::max(2 * schreibText_.size(), schreibTextBelegt_ + std::max(n, kErsterSchreibText)));
    char* ziel = schreibText_.data() + schreibTextBelegt_;
    kurzKopieren(ziel, kennung.data(), kennung.size());
    kurzKopieren(ziel + kennung.size(), wert.data(), wert.size());
    if (schreibLog_.capacity() == 0) schreibLog_.reserve(kErsteSchreibvorgaenge);
    schreibLog_.push_back(Schreibvorgang{index, lfdNr, schreibTextBelegt_, kennung.size(), wert.size()});
    schreibTextBelegt_ += n;
    schreibListeAktuell_ = false;
}

void SpeicherSteuerFall::setFeldWert(const FeldSchluessel& schluessel, const VemoString& wert, bool) {
    // The formal check rewrites every amount of a return through here: a field the case holds is
    // found through the index by the word of its seven digits, as a look-up finds it.
    // The formal check writes the field its iterator stands on: that one is taken without a search.
    const VemoString& kennung = schluessel.getFeldkennung();
    const long index = schluessel.getIndex(), lfdNr = schluessel.getLfdNr();
    FeldSpeicher::iterator feld = felder_.end();
    // The packed address when the search went through the index; a field it does not find is new
    // and takes that address into the index.
    uint64_t gepackt = kNichtGepackt;
    const FeldSpeicher::iterator unterIterator = iterator_.position();
    if (unterIterator != felder_.end() && unterIterator->first.index == index && unterIterator->first.lfdNr == lfdNr &&
        gleicheKennung(unterIterator->first.feldkennung, kennung)) {
        feld = unterIterator;
    } else if (kennung.size() == 7) {
        const uint64_t wort = feldnummer::siebenZeichen(kennung.data());
        constexpr unsigned long kGrenze = 1UL << 20;
        // The index holds only Feldkennungen of seven digits: whether these are digits matters
        // only to a field it does not hold.
        if ((static_cast<unsigned long>(index) | static_cast<unsigned long>(lfdNr)) < kGrenze) {
            const uint64_t stelle = static_cast<uint64_t>(index) << 20 | static_cast<uint64_t>(lfdNr);
            if (const IndexEintrag* e = indexSuche(IndexSchluessel{wort, stelle}))
                feld = e->feld;
            else if (feldnummer::nurZiffern(wort))
                gepackt = static_cast<uint64_t>(feldnummer::wert(wort)) << 40 | stelle;
        }
    }
    if (feld == felder_.end())
        merke(felder_.insert_or_assign(FeldAdresse{kennung, index, lfdNr}, wert).first, gepackt);
    else if (feld->second.size() >= wert.size()) {
        // Upper case, an amount of as many digits, or one without its leading zeros: the text
        // stays where it is.
        kurzKopieren(&feld->second[0], wert.data(), wert.size());
        if (feld->second.size() != wert.size()) feld->second.resize(wert.size());
    } else
        feld->second = wert;  // a field written again keeps its place
    schreibvorgangMerken(kennung, index, lfdNr, wert);
}

const std::vector<std::pair<FeldAdresse, VemoString>>& SpeicherSteuerFall::schreibvorgaenge() const {
    if (!schreibListeAktuell_) {
        schreibListe_.clear();
        for (const Schreibvorgang& s : schreibLog_) {
            const char* kennung = schreibText_.data() + s.anfang;
            schreibListe_.emplace_back(FeldAdresse{VemoString(kennung, s.kennungLaenge), s.index, s.lfdNr},
                                       VemoString(kennung + s.kennungLaenge, s.wertLaenge));
        }
        schreibListeAktuell_ = true;
    }
    return schreibListe_;
}

void SpeicherSteuerFall::schreibvorgaengeLeeren() {
    schreibLog_.clear();
    schreibTextBelegt_ = 0;
    schreibListe_.clear();
    schreibListeAktuell_ = true;
}

VemoString SpeicherSteuerFall::getFeldWert(bool& gefunden, const VemoString& feldkennung, long lfdNr, long index) {
    const VemoString* w = finde(feldkennung, lfdNr, index);
    gefunden = w != nullptr;
    return w != nullptr ? kurzerText(*w) : VemoString();
}

bool SpeicherSteuerFall::existiertFeld(const char* feldkennung, long lfdNr, long index) {
    if (feldkennung == nullptr) return false;
    // Nearly every Feldkennung has seven characters: tested for that first (and then its word is
    // seven characters and the terminator), any other measured.
    const char* k = feldkennung;
    if (__builtin_expect(k[0] != '\0' && k[1] != '\0' && k[2] != '\0' && k[3] != '\0' && k[4] != '\0' &&
                             k[5] != '\0' && k[6] != '\0' && k[7] == '\0',
                         1)) {
        const uint64_t wort = feldnummer::textWort(k);
        if (__builtin_expect(filterVerneintWort(wort), 1)) return false;
        return enthaeltSieben(wort, k, lfdNr, index);
    }
    return enthaeltGemessen(k, lfdNr, index);
}

[[gnu::noinline]] bool SpeicherSteuerFall::enthaeltGemessen(const char* feldkennung, long lfdNr, long index) const {
    return finde(feldkennung, std::strlen(feldkennung), lfdNr, index) != nullptr;
}

bool SpeicherSteuerFall::istFeldGesetzt(int, const VemoString& feldkennung, long lfdNr, long index) {
    return enthaelt(feldkennung, lfdNr, index);
}

bool SpeicherSteuerFall::istFeldVorhanden(const VemoString& feldkennung, long lfdNr, long index) {
    return enthaelt(feldkennung, lfdNr, index);
}

bool SpeicherSteuerFall::hatVordruck(const VordruckId& id, int) { return vordrucke_.count(id.getName()) > 0; }

FeldIterator* SpeicherSteuerFall::getFeldIterator() {
    iterator_.neuStarten();
    return &iterator_;
}

void SpeicherSteuerFall::setFallkennung(const Fallkennung& kennung) { fallkennung_ = kennung; }
VemoString SpeicherSteuerFall::getZusatzCode() { return kurzerText(kopf_.zusatzCode); }
DatenLieferant SpeicherSteuerFall::getDatenLieferant() {
    return DatenLieferant(kopf_.datenLieferant[0], kopf_.datenLieferant[1], kopf_.datenLieferant[2],
                          kopf_.datenLieferant[3]);
}

namespace {
bool liefereDatum(const std::optional<Zeitpunkt>& z, VemoDate*& datum) {
    if (!z) return false;
    datum = new VemoDate(z->jahr, z->monat, z->tag, z->stunde, z->minute, z->sekunde);
    return true;
}
}  // namespace

bool SpeicherSteuerFall::getZeitpunktB(VemoDate*& datum) { return liefereDatum(kopf_.zeitpunktB, datum); }
bool SpeicherSteuerFall::getZeitpunktA(VemoDate*& datum) { return liefereDatum(kopf_.zeitpunktA, datum); }
VemoString SpeicherSteuerFall::getIdPruefKontext() { return kurzerText(kopf_.idPruefKontext); }
VemoString SpeicherSteuerFall::getKopfNummer() { return kurzerText(kopf_.kopfNummer); }
VemoString SpeicherSteuerFall::getKopfTextA() { return kurzerText(kopf_.kopfTextA); }
Unterfallart SpeicherSteuerFall::getUnterfallart() { return kopf_.unterfallart; }
VemoString SpeicherSteuerFall::getKopfTextB() { return kurzerText(kopf_.kopfTextB); }
int SpeicherSteuerFall::getBufaNummer() { return kopf_.bufaNummer; }
VemoString SpeicherSteuerFall::getKopfTextC() { return kurzerText(kopf_.kopfTextC); }
VemoString SpeicherSteuerFall::getKennungsArt() { return kurzerText(kopf_.kennungsArt); }
VemoString SpeicherSteuerFall::getLangText() { return kurzerText(kopf_.langText); }
VemoString SpeicherSteuerFall::getKanal() { return kurzerText(kopf_.kanal); }
VemoString SpeicherSteuerFall::getKopfTextD() { return kurzerText(kopf_.kopfTextD); }
VemoString SpeicherSteuerFall::getKopfTextE() { return kurzerText(kopf_.kopfTextE); }

}  // namespace vemo
