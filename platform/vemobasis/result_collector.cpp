#include "host/result_collector.h"

namespace vemo {

PruefErgebnis::~PruefErgebnis() = default;

PruefErgebnisImpl::PruefErgebnisImpl() = default;
PruefErgebnisImpl::~PruefErgebnisImpl() = default;

std::size_t PruefErgebnisImpl::getAnzahlMeldungen() const { return meldungen_.size(); }
void PruefErgebnisImpl::leeren() { meldungen_.clear(); }

void PruefErgebnisImpl::meldeFehler(const RegelInfo& regel, const FehlerInfo& fehler, int, const VemoString& feldkennung,
                                    long lfdNr, long index, const VemoString&) {
    Meldung m;
    m.fehler = fehler.getNummer();
    m.regelNummer = regel.getNummer();
    m.regel = regel.getText();
    m.felder.push_back(feldkennung);
    m.index = index;
    m.lfdNr = lfdNr;
    meldungen_.push_back(std::move(m));
}

bool PruefErgebnisImpl::meldeFehlerListe(const RegelInfo& regel, const FehlerInfo& fehler,
                                         const FeldSchluesselListe& liste, int, long lfdNr, long index,
                                         const VemoString&) {
    Meldung m;
    m.fehler = fehler.getNummer();
    m.regelNummer = regel.getNummer();
    m.regel = regel.getText();
    for (const auto& s : liste.getSchluessel()) m.felder.push_back(s.getFeldkennung());
    m.index = index;
    m.lfdNr = lfdNr;
    meldungen_.push_back(std::move(m));
    return true;
}

}  // namespace vemo
