/*
 * Keeps a tax case in memory and answers the host interface's questions from it. The sorted map
 * owns the fields; the hash index holds iterators into that map, and the presence filter holds
 * bits that are set but never cleared. Writes therefore go through the map first and then register
 * the entry, while removal takes the index entry out before the map entry. Exact look-ups share
 * one search that chooses between index and map. Copying and assigning rebuild the index, because
 * iterators belong to one map only.
 */
#include "platform/fall/speicher_steuerfall.h"

#include <climits>

namespace vemo {

SpeicherFeldIterator::SpeicherFeldIterator(const FeldSpeicher& felder) : felder_(felder), pos_(felder.begin()) {
    aktuell_ = pos_ != felder_.end();
}

void SpeicherFeldIterator::neuStarten() {
    pos_ = felder_.begin();
    aktuell_ = pos_ != felder_.end();
}

// At the end the position stays put, since advancing an end iterator is undefined; further calls
// are harmless and aktuell_ stays false.
void SpeicherFeldIterator::weiter() {
    if (pos_ != felder_.end()) ++pos_;
    aktuell_ = pos_ != felder_.end();
}

VemoString SpeicherFeldIterator::getFeldkennungText() const { return aktuell_ ? pos_->first.feldkennung : VemoString(); }

FeldSchluessel SpeicherFeldIterator::getFeldSchluessel() const {
    if (!aktuell_) return FeldSchluessel();
    return FeldSchluessel(0, pos_->first.feldkennung, static_cast<int>(pos_->first.index),
                          static_cast<int>(pos_->first.lfdNr));
}

VemoString SpeicherFeldIterator::getWert() const { return aktuell_ ? pos_->second : VemoString(); }

namespace {

// A Feldkennung of seven digits, index and running number below 2^20 packed into one number.
bool packe(const char* kennung, std::size_t laenge, long index, long lfdNr, uint64_t& schluessel, uint32_t& zahl) {
    // Both numbers must fit 20 bits, so 1048575 is the largest accepted. On false the caller has
    // to use the sorted map, as schluessel is not set.
    if (laenge != 7 || index < 0 || lfdNr < 0 || index >= (1L << 20) || lfdNr >= (1L << 20)) return false;
    uint32_t z = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        const char c = kennung[i];
        if (c < '0' || c > '9') return false;
        z = z * 10 + static_cast<uint32_t>(c - '0');
    }
    zahl = z;
    // Seven digits stay below 2^24, so the three parts fill 64 bits without overlapping and
    // different addresses get different keys. Kennung 0000123 with index 1 and lfdNr 2 gives 123
    // in the upper 24 bits and 1048578 in the lower 40.
    schluessel = (static_cast<uint64_t>(z) << 40) | (static_cast<uint64_t>(index) << 20) | static_cast<uint64_t>(lfdNr);
    return true;
}

}  // namespace

SpeicherSteuerFall::SpeicherSteuerFall() : iterator_(felder_) { praesenzFilter_ = filter_.data(); }

// The iterator is bound to this object's own felder_ and starts afresh, which relies on felder_
// being declared before iterator_. The filter pointer is likewise set to the own array, so a copy
// has its filter on even if ohnePraesenzFilter was called on the source.
SpeicherSteuerFall::SpeicherSteuerFall(const SpeicherSteuerFall& o)
    : VemoErklSteuerFall(o),
      kopf_(o.kopf_),
      felder_(o.felder_),
      filter_(o.filter_),
      vordrucke_(o.vordrucke_),
      iterator_(felder_),
      schreibvorgaenge_(o.schreibvorgaenge_) {
    praesenzFilter_ = filter_.data();
    indexNeuAufbauen();
}

SpeicherSteuerFall& SpeicherSteuerFall::operator=(const SpeicherSteuerFall& o) {
    if (this == &o) return *this;
    fallkennung_ = o.fallkennung_;
    kopf_ = o.kopf_;
    felder_ = o.felder_;
    filter_ = o.filter_;
    vordrucke_ = o.vordrucke_;
    schreibvorgaenge_ = o.schreibvorgaenge_;
    // Replacing the map's content invalidates the stored iterators, so the index is rebuilt and
    // the field iterator rewound before either is used again. praesenzFilter_ is left as it was:
    // it points at this object's own array or is null.
    indexNeuAufbauen();
    iterator_.neuStarten();
    return *this;
}

SpeicherSteuerFall::~SpeicherSteuerFall() = default;

void SpeicherSteuerFall::indexNeuAufbauen() {
    index_.clear();
    for (auto it = felder_.begin(); it != felder_.end(); ++it) merke(it);
}

// Registering the same entry twice changes nothing, so callers need not know whether a field was
// new. Bit 70, for example, lands in word 1 at position 6.
void SpeicherSteuerFall::merke(FeldSpeicher::iterator it) {
    const FeldAdresse& a = it->first;
    // Every stored Feldkennung of seven characters enters the filter, packable or not.
    unsigned bit = 0;
    if (filterBit(a.feldkennung.c_str(), bit)) filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    uint64_t schluessel = 0;
    uint32_t zahl = 0;
    if (packe(a.feldkennung.data(), a.feldkennung.size(), a.index, a.lfdNr, schluessel, zahl)) index_[schluessel] = it;
}

void SpeicherSteuerFall::setzeFeld(const VemoString& feldkennung, long index, long lfdNr, const VemoString& wert) {
    merke(felder_.insert_or_assign(FeldAdresse{feldkennung, index, lfdNr}, wert).first);
}

// The filter bit stays set because another field may share it; the cost is one search that finds
// nothing, not a wrong answer. Removing an absent field does nothing.
void SpeicherSteuerFall::entferneFeld(const VemoString& feldkennung, long index, long lfdNr) {
    const auto it = felder_.find(FeldAdresse{feldkennung, index, lfdNr});
    if (it == felder_.end()) return;
    uint64_t schluessel = 0;
    uint32_t zahl = 0;
    if (packe(feldkennung.data(), feldkennung.size(), index, lfdNr, schluessel, zahl)) index_.erase(schluessel);
    felder_.erase(it);
}

void SpeicherSteuerFall::setzeVordrucke(const std::vector<VemoString>& namen) {
    vordrucke_ = std::set<VemoString>(namen.begin(), namen.end());
}

// Here lfdNr comes before index, the reverse of FeldAdresse and packe. Each packable field is in
// the index, so a miss there is final and the map is not searched. The pointer leads into the map
// and is valid only while that entry exists.
const VemoString* SpeicherSteuerFall::finde(const VemoString& feldkennung, long lfdNr, long index) const {
    uint64_t schluessel = 0;
    uint32_t zahl = 0;
    if (packe(feldkennung.data(), feldkennung.size(), index, lfdNr, schluessel, zahl)) {
        if (!kannVorhandenSein(feldkennung.c_str())) return nullptr;
        const auto it = index_.find(schluessel);
        return it == index_.end() ? nullptr : &it->second->second;
    }
    const auto it = felder_.find(FeldAdresse{feldkennung, index, lfdNr});
    return it == felder_.end() ? nullptr : &it->second;
}

unsigned long SpeicherSteuerFall::zaehleGefuellteFelder(const VemoString& feldkennung, long lfdNr, long index) const {
    if (lfdNr >= 0 && index >= 0) return finde(feldkennung, lfdNr, index) != nullptr ? 1 : 0;
    unsigned long n = 0;
    // A negative index or lfdNr matches every value. LONG_MIN in both places starts the walk at
    // the first entry of the Feldkennung. With (1,1), (1,2) and (2,2) stored as index and lfdNr,
    // index -1 and lfdNr 2 count 2.
    for (auto it = felder_.lower_bound(FeldAdresse{feldkennung, LONG_MIN, LONG_MIN});
         it != felder_.end() && it->first.feldkennung == feldkennung; ++it) {
        if ((index < 0 || it->first.index == index) && (lfdNr < 0 || it->first.lfdNr == lfdNr)) ++n;
    }
    return n;
}

void SpeicherSteuerFall::setFeldWert(const FeldSchluessel& schluessel, const VemoString& wert, bool) {
    FeldAdresse a{schluessel.getFeldkennung(), schluessel.getIndex(), schluessel.getLfdNr()};
    uint64_t gepackt = 0;
    uint32_t zahl = 0;
    // An address that cannot be packed also yields end() and takes the insert_or_assign branch,
    // which overwrites an existing value just as well.
    const auto vorhanden = packe(a.feldkennung.data(), a.feldkennung.size(), a.index, a.lfdNr, gepackt, zahl)
                               ? index_.find(gepackt)
                               : index_.end();
    if (vorhanden != index_.end())
        vorhanden->second->second = wert;  // a field written again keeps its place
    else
        merke(felder_.insert_or_assign(a, wert).first);
    // The address is moved only here, after its last other use. Overwrites are logged too, whereas
    // setzeFeld leaves no entry.
    schreibvorgaenge_.emplace_back(std::move(a), wert);
}

// gefunden tells a stored empty value from a missing field, as both return an empty text.
VemoString SpeicherSteuerFall::getFeldWert(bool& gefunden, const VemoString& feldkennung, long lfdNr, long index) {
    const VemoString* w = finde(feldkennung, lfdNr, index);
    gefunden = w != nullptr;
    return w != nullptr ? *w : VemoString();
}

bool SpeicherSteuerFall::existiertFeld(const char* feldkennung, long lfdNr, long index) {
    // The null test must come first. The filter is asked with the raw characters, so a miss ends
    // before a VemoString is built for finde.
    return feldkennung != nullptr && kannVorhandenSein(feldkennung) && finde(feldkennung, lfdNr, index) != nullptr;
}

bool SpeicherSteuerFall::istFeldGesetzt(int, const VemoString& feldkennung, long lfdNr, long index) {
    return finde(feldkennung, lfdNr, index) != nullptr;
}

bool SpeicherSteuerFall::istFeldVorhanden(const VemoString& feldkennung, long lfdNr, long index) {
    return finde(feldkennung, lfdNr, index) != nullptr;
}

bool SpeicherSteuerFall::hatVordruck(const VordruckId& id, int) { return vordrucke_.count(id.getName()) > 0; }

// There is one iterator per case, owned by the case: a second call rewinds the one handed out
// earlier, so two walks cannot be nested.
FeldIterator* SpeicherSteuerFall::getFeldIterator() {
    iterator_.neuStarten();
    return &iterator_;
}

void SpeicherSteuerFall::setFallkennung(const Fallkennung& kennung) { fallkennung_ = kennung; }
VemoString SpeicherSteuerFall::getZusatzCode() { return kopf_.zusatzCode; }
DatenLieferant SpeicherSteuerFall::getDatenLieferant() {
    return DatenLieferant(kopf_.datenLieferant[0], kopf_.datenLieferant[1], kopf_.datenLieferant[2],
                          kopf_.datenLieferant[3]);
}

namespace {
// When the time is absent, datum is left untouched. Otherwise it receives a new object that the
// case does not keep, so releasing it falls to the caller.
bool liefereDatum(const std::optional<Zeitpunkt>& z, VemoDate*& datum) {
    if (!z) return false;
    datum = new VemoDate(z->jahr, z->monat, z->tag, z->stunde, z->minute, z->sekunde);
    return true;
}
}  // namespace

bool SpeicherSteuerFall::getZeitpunktB(VemoDate*& datum) { return liefereDatum(kopf_.zeitpunktB, datum); }
bool SpeicherSteuerFall::getZeitpunktA(VemoDate*& datum) { return liefereDatum(kopf_.zeitpunktA, datum); }
VemoString SpeicherSteuerFall::getIdPruefKontext() { return kopf_.idPruefKontext; }
VemoString SpeicherSteuerFall::getKopfNummer() { return kopf_.kopfNummer; }
VemoString SpeicherSteuerFall::getKopfTextA() { return kopf_.kopfTextA; }
Unterfallart SpeicherSteuerFall::getUnterfallart() { return kopf_.unterfallart; }
VemoString SpeicherSteuerFall::getKopfTextB() { return kopf_.kopfTextB; }
int SpeicherSteuerFall::getBufaNummer() { return kopf_.bufaNummer; }
VemoString SpeicherSteuerFall::getKopfTextC() { return kopf_.kopfTextC; }
VemoString SpeicherSteuerFall::getKennungsArt() { return kopf_.kennungsArt; }
VemoString SpeicherSteuerFall::getLangText() { return kopf_.langText; }
VemoString SpeicherSteuerFall::getKanal() { return kopf_.kanal; }
VemoString SpeicherSteuerFall::getKopfTextD() { return kopf_.kopfTextD; }
VemoString SpeicherSteuerFall::getKopfTextE() { return kopf_.kopfTextE; }

}  // namespace vemo
