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

SpeicherSteuerFall::SpeicherSteuerFall() : iterator_(felder_) {}
SpeicherSteuerFall::~SpeicherSteuerFall() = default;

void SpeicherSteuerFall::setzeFeld(const VemoString& feldkennung, long index, long lfdNr, const VemoString& wert) {
    felder_[FeldAdresse{feldkennung, index, lfdNr}] = wert;
}

void SpeicherSteuerFall::entferneFeld(const VemoString& feldkennung, long index, long lfdNr) {
    felder_.erase(FeldAdresse{feldkennung, index, lfdNr});
}

void SpeicherSteuerFall::setzeVordrucke(const std::vector<VemoString>& namen) {
    vordrucke_ = std::set<VemoString>(namen.begin(), namen.end());
}

const VemoString* SpeicherSteuerFall::finde(const VemoString& feldkennung, long lfdNr, long index) const {
    const auto it = felder_.find(FeldAdresse{feldkennung, index, lfdNr});
    return it == felder_.end() ? nullptr : &it->second;
}

unsigned long SpeicherSteuerFall::zaehleGefuellteFelder(const VemoString& feldkennung, long lfdNr, long index) const {
    if (lfdNr >= 0 && index >= 0) return finde(feldkennung, lfdNr, index) != nullptr ? 1 : 0;
    unsigned long n = 0;
    for (auto it = felder_.lower_bound(FeldAdresse{feldkennung, LONG_MIN, LONG_MIN});
         it != felder_.end() && it->first.feldkennung == feldkennung; ++it) {
        if ((index < 0 || it->first.index == index) && (lfdNr < 0 || it->first.lfdNr == lfdNr)) ++n;
    }
    return n;
}

void SpeicherSteuerFall::setFeldWert(const FeldSchluessel& schluessel, const VemoString& wert, bool) {
    FeldAdresse a{schluessel.getFeldkennung(), schluessel.getIndex(), schluessel.getLfdNr()};
    felder_[a] = wert;
    schreibvorgaenge_.emplace_back(std::move(a), wert);
}

VemoString SpeicherSteuerFall::getFeldWert(bool& gefunden, const VemoString& feldkennung, long lfdNr, long index) {
    const VemoString* w = finde(feldkennung, lfdNr, index);
    gefunden = w != nullptr;
    return w != nullptr ? *w : VemoString();
}

bool SpeicherSteuerFall::existiertFeld(const char* feldkennung, long lfdNr, long index) {
    return feldkennung != nullptr && finde(feldkennung, lfdNr, index) != nullptr;
}

bool SpeicherSteuerFall::istFeldGesetzt(int, const VemoString& feldkennung, long lfdNr, long index) {
    return finde(feldkennung, lfdNr, index) != nullptr;
}

bool SpeicherSteuerFall::istFeldVorhanden(const VemoString& feldkennung, long lfdNr, long index) {
    return finde(feldkennung, lfdNr, index) != nullptr;
}

bool SpeicherSteuerFall::hatVordruck(const VordruckId& id, int) { return vordrucke_.count(id.getName()) > 0; }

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
