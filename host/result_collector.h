// The host's result collector.
#pragma once

#include <vector>

#include "host/field_key.h"
#include "host/vemo_string.h"

namespace vemo {

class PruefErgebnis {
public:
    virtual ~PruefErgebnis();
    // The two slots before the report operations; the plug-in never calls them.
    virtual std::size_t getAnzahlMeldungen() const = 0;
    virtual void leeren() = 0;

    // A report on one field.
    virtual void meldeFehler(const RegelInfo& regel, const FehlerInfo& fehler, int zusatz,
                             const VemoString& feldkennung, long lfdNr, long index, const VemoString& text) = 0;
    // A report on a list of fields; note the running number before the index.
    virtual bool meldeFehlerListe(const RegelInfo& regel, const FehlerInfo& fehler, const FeldSchluesselListe& liste,
                                  int zusatz, long lfdNr, long index, const VemoString& text) = 0;
};

// One report as the collector keeps it.
struct Meldung {
    long fehler = 0;
    long regelNummer = 0;
    VemoString regel;                // text of the rule record
    std::vector<VemoString> felder;  // Feldkennungen in order
    long index = 0;
    long lfdNr = 0;
};

// The host's collector: keeps every report in the order received. Emptied, it keeps the room of
// its reports for the next check, so that a report costs its entry and nothing more.
class PruefErgebnisImpl : public PruefErgebnis {
public:
    PruefErgebnisImpl();
    ~PruefErgebnisImpl() override;

    std::size_t getAnzahlMeldungen() const override;
    void leeren() override;
    void meldeFehler(const RegelInfo& regel, const FehlerInfo& fehler, int zusatz, const VemoString& feldkennung,
                     long lfdNr, long index, const VemoString& text) override;
    bool meldeFehlerListe(const RegelInfo& regel, const FehlerInfo& fehler, const FeldSchluesselListe& liste,
                          int zusatz, long lfdNr, long index, const VemoString& text) override;

    const std::vector<Meldung>& getMeldungen() const { return meldungen_; }

private:
    // The next entry, with the room of the texts of an entry kept from an earlier check.
    Meldung& neueMeldung(const RegelInfo& regel, const FehlerInfo& fehler, long lfdNr, long index);

    std::vector<Meldung> meldungen_;
    std::vector<Meldung> freieMeldungen_;  // emptied, with their room; the next one last
};

}  // namespace vemo
