// Field metadata: the format letter and the zero protection of each Feldkennung, from the data
// file field-metadata.tsv of the data folder (read once per process).
//
// The amount fields of the sum and counterpart rules carry "F" (amount with two decimals), the
// marker fields "N" (whole number); a field that the file does not name has "X", a letter without
// canonical form, so the formal check leaves its value as it stands.
#include <map>
#include <fstream>

#include "host/vemobasis.h"
#include "platform/vemoutil/message_texts.h"

namespace vemo {
namespace data {

VemoUfaVzDatenService::~VemoUfaVzDatenService() = default;

namespace {

constexpr char kOhneFormat = 'X';

struct Eintrag {
    char formatZeichen;
    bool nullenSchutz;
};

std::map<VemoString, Eintrag> ladeMetadaten() {
    std::map<VemoString, Eintrag> tabelle;
    std::ifstream ein(datenOrdner() + "/field-metadata.tsv", std::ios::binary);
    VemoString zeile;
    while (std::getline(ein, zeile)) {
        if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
        if (zeile.empty() || zeile[0] == '#') continue;
        const auto tab1 = zeile.find('\t');
        if (tab1 == VemoString::npos) continue;
        const auto tab2 = zeile.find('\t', tab1 + 1);
        const VemoString format = zeile.substr(tab1 + 1, tab2 == VemoString::npos ? VemoString::npos : tab2 - tab1 - 1);
        if (format.size() != 1) continue;
        const bool schutz = tab2 != VemoString::npos && zeile.compare(tab2 + 1, VemoString::npos, "1") == 0;
        tabelle[zeile.substr(0, tab1)] = Eintrag{format[0], schutz};
    }
    return tabelle;
}

const std::map<VemoString, Eintrag>& metadaten() {
    static const std::map<VemoString, Eintrag> tabelle = ladeMetadaten();
    return tabelle;
}

// The USt return keeps one format per Feldkennung in every period; index and running number do
// not change it.
class DateiDatenService : public VemoUfaVzDatenService {
public:
    void getKennzahlMetaInformation(const FeldSchluessel& schluessel, KennzahlMetaInformation& info) override {
        const auto& tabelle = metadaten();
        const auto it = tabelle.find(schluessel.getFeldkennung());
        if (it == tabelle.end()) {
            info.setFeldFormat(FeldFormat(kOhneFormat));
            info.setNullenSchutz(false);
            return;
        }
        info.setFeldFormat(FeldFormat(it->second.formatZeichen));
        info.setNullenSchutz(it->second.nullenSchutz);
    }
};

}  // namespace

VemoUfaVzDatenService* getUfaVzDatenService(const Unterfallart&, const Veranlagungszeitraum&) {
    return new DateiDatenService();
}

}  // namespace data
}  // namespace vemo
