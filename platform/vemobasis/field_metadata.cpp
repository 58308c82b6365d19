// Field metadata: the format letter and the zero protection of each Feldkennung, from the data
// file field-metadata.tsv of the data folder (read once per process).
//
// The amount fields of the sum and counterpart rules carry "F" (amount with two decimals), the
// marker fields "N" (whole number); a field that the file does not name has "X", a letter without
// canonical form, so the formal check leaves its value as it stands.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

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

// The Feldkennung as the field's number when it is seven digits.
bool feldNummer(const VemoString& kennung, uint32_t& nummer) {
    if (kennung.size() != 7) return false;
    uint32_t n = 0;
    for (char c : kennung) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    nummer = n;
    return true;
}

// The fields by their number, in ascending order; the few rows whose Feldkennung is not seven
// digits beside them by text. Of a Feldkennung listed twice the later row counts.
struct Metadaten {
    std::vector<std::pair<uint32_t, Eintrag>> nachNummer;
    std::map<VemoString, Eintrag> nachText;

    const Eintrag* finde(const VemoString& kennung) const {
        uint32_t nummer = 0;
        if (!feldNummer(kennung, nummer)) {
            const auto it = nachText.find(kennung);
            return it == nachText.end() ? nullptr : &it->second;
        }
        const auto it = std::lower_bound(nachNummer.begin(), nachNummer.end(), nummer,
                                         [](const std::pair<uint32_t, Eintrag>& e, uint32_t n) { return e.first < n; });
        return it == nachNummer.end() || it->first != nummer ? nullptr : &it->second;
    }
};

Metadaten ladeMetadaten() {
    Metadaten m;
    std::map<uint32_t, Eintrag> nummern;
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
        const VemoString kennung = zeile.substr(0, tab1);
        uint32_t nummer = 0;
        if (feldNummer(kennung, nummer))
            nummern[nummer] = Eintrag{format[0], schutz};
        else
            m.nachText[kennung] = Eintrag{format[0], schutz};
    }
    m.nachNummer.assign(nummern.begin(), nummern.end());
    return m;
}

const Metadaten& metadaten() {
    static const Metadaten tabelle = ladeMetadaten();
    return tabelle;
}

// The USt return keeps one format per Feldkennung in every period; index and running number do
// not change it.
class DateiDatenService : public VemoUfaVzDatenService {
public:
    void getKennzahlMetaInformation(const FeldSchluessel& schluessel, KennzahlMetaInformation& info) override {
        const Eintrag* e = metadaten().finde(schluessel.getFeldkennung());
        if (e == nullptr) {
            info.setFeldFormat(FeldFormat(kOhneFormat));
            info.setNullenSchutz(false);
            return;
        }
        info.setFeldFormat(FeldFormat(e->formatZeichen));
        info.setNullenSchutz(e->nullenSchutz);
    }
};

}  // namespace

VemoUfaVzDatenService* getUfaVzDatenService(const Unterfallart&, const Veranlagungszeitraum&) {
    return new DateiDatenService();
}

}  // namespace data

void ladeFeldMetadaten() { data::metadaten(); }

}  // namespace vemo
