// The host's result collector: the reports of a check in the order received.
#include "host/result_collector.h"

#include "platform/case/short_copy.h"

namespace vemo {

namespace {
// Room for the reports of a first check: a failing return has a few, rarely more than a dozen.
constexpr std::size_t kErsteMeldungen = 16;
}  // namespace

PruefErgebnis::~PruefErgebnis() = default;

PruefErgebnisImpl::PruefErgebnisImpl() = default;
PruefErgebnisImpl::~PruefErgebnisImpl() = default;

std::size_t PruefErgebnisImpl::getAnzahlMeldungen() const { return meldungen_.size(); }

void PruefErgebnisImpl::leeren() {
    for (Meldung& m : meldungen_) m.felder.clear();
    // With no spare entry left (the usual case: a check of the same kind makes as many reports
    // as the one before) the entries become the spare ones whole; the next check's first report
    // then takes the last one's room, which serves as well, since a report holds one to a few keys.
    if (freieMeldungen_.empty()) {
        freieMeldungen_.swap(meldungen_);
        return;
    }
    // The last report goes in first, so that the next check's first report takes the first
    // entry's room again.
    for (auto m = meldungen_.rbegin(); m != meldungen_.rend(); ++m) freieMeldungen_.push_back(std::move(*m));
    meldungen_.clear();
}

Meldung& PruefErgebnisImpl::neueMeldung(const RegelInfo& regel, const FehlerInfo& fehler, long lfdNr, long index) {
    if (meldungen_.capacity() == 0) meldungen_.reserve(kErsteMeldungen);
    if (freieMeldungen_.empty()) {
        meldungen_.emplace_back();
    } else {
        meldungen_.push_back(std::move(freieMeldungen_.back()));
        freieMeldungen_.pop_back();
    }
    Meldung& m = meldungen_.back();
    m.fehler = fehler.getNummer();
    m.regelNummer = regel.getNummer();
    // An entry taken again mostly holds the same rule text ("1" for every report of the toolkit).
    if (!gleicherText(m.regel, regel.getText())) m.regel = regel.getText();
    m.index = index;
    m.lfdNr = lfdNr;
    return m;
}

void PruefErgebnisImpl::meldeFehler(const RegelInfo& regel, const FehlerInfo& fehler, int,
                                    const VemoString& feldkennung, long lfdNr, long index, const VemoString&) {
    neueMeldung(regel, fehler, lfdNr, index).felder.push_back(feldkennung);
}

bool PruefErgebnisImpl::meldeFehlerListe(const RegelInfo& regel, const FehlerInfo& fehler,
                                         const FeldSchluesselListe& liste, int, long lfdNr, long index,
                                         const VemoString&) {
    Meldung& m = neueMeldung(regel, fehler, lfdNr, index);
    if (m.felder.capacity() < liste.size()) m.felder.reserve(liste.size());
    for (const auto& s : liste.getSchluessel()) m.felder.push_back(s.getFeldkennung());
    return true;
}

}  // namespace vemo
