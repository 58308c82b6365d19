// Field metadata: the format letter and the zero protection of each Feldkennung, from the data
// file field-metadata.tsv of the data folder (read once per process).
//
// The amount fields of the sum and counterpart rules carry "F" (amount with two decimals), the
// marker fields "N" (whole number); a field that the file does not name has "X", a letter without
// canonical form, so the formal check leaves its value as it stands.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "host/vemobasis.h"
#include "platform/case/field_number.h"
#include "platform/vemoutil/data_file.h"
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
    const uint64_t wort = feldnummer::siebenZeichen(kennung.data());
    if (!feldnummer::nurZiffern(wort)) return false;
    nummer = feldnummer::wert(wort);
    return true;
}

// The fields by their number in a hash table (open addressing with linear probing, a power of two
// in size, at most half full): the formal check asks for the metadata of every field of a return
// before 2008. The few rows whose Feldkennung is not seven digits lie beside them by text. Of a
// Feldkennung listed twice the later row counts.
struct Metadaten {
    static constexpr uint32_t kFrei = UINT32_MAX;  // no field has this number
    std::vector<std::pair<uint32_t, Eintrag>> tabelle;
    unsigned verschiebung = 32;
    std::map<VemoString, Eintrag> nachText;

    std::size_t platz(uint32_t nummer) const {
        return verschiebung >= 32 ? 0 : static_cast<std::size_t>((nummer * 0x9E3779B1u) >> verschiebung);
    }

    void anlegen(const std::map<uint32_t, Eintrag>& nummern) {
        std::size_t groesse = 16;
        unsigned bits = 4;
        while (groesse < 2 * nummern.size()) groesse *= 2, ++bits;
        tabelle.assign(groesse, {kFrei, Eintrag{kOhneFormat, false}});
        verschiebung = 32 - bits;
        const std::size_t maske = groesse - 1;
        for (const auto& [nummer, eintrag] : nummern) {
            std::size_t i = platz(nummer);
            while (tabelle[i].first != kFrei) i = (i + 1) & maske;
            tabelle[i] = {nummer, eintrag};
        }
    }

    const Eintrag* finde(const VemoString& kennung) const {
        uint32_t nummer = 0;
        if (!feldNummer(kennung, nummer)) {
            const auto it = nachText.find(kennung);
            return it == nachText.end() ? nullptr : &it->second;
        }
        const std::size_t maske = tabelle.size() - 1;
        for (std::size_t i = platz(nummer);; i = (i + 1) & maske) {
            if (tabelle[i].first == nummer) return &tabelle[i].second;
            if (tabelle[i].first == kFrei) return nullptr;
        }
    }
};

Metadaten ladeMetadaten() {
    Metadaten m;
    std::map<uint32_t, Eintrag> nummern;
    VemoString inhalt;
    liesDatenDatei(datenOrdner() + "/field-metadata.tsv", inhalt);
    fuerJedeZeile(inhalt, [&m, &nummern](std::string_view z) {
        if (z.empty() || z[0] == '#') return;
        const VemoString zeile(z);
        const auto tab1 = zeile.find('\t');
        if (tab1 == VemoString::npos) return;
        const auto tab2 = zeile.find('\t', tab1 + 1);
        const VemoString format = zeile.substr(tab1 + 1, tab2 == VemoString::npos ? VemoString::npos : tab2 - tab1 - 1);
        if (format.size() != 1) return;
        const bool schutz = tab2 != VemoString::npos && zeile.compare(tab2 + 1, VemoString::npos, "1") == 0;
        const VemoString kennung = zeile.substr(0, tab1);
        uint32_t nummer = 0;
        if (feldNummer(kennung, nummer))
            nummern[nummer] = Eintrag{format[0], schutz};
        else
            m.nachText[kennung] = Eintrag{format[0], schutz};
    });
    m.anlegen(nummern);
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
    // Every formal check asks for a service and deletes it when done, so one object's storage
    // given back is kept for the next request instead of going to the heap and back each time.
    // The slot is exchanged atomically: threads that check at once each get storage of their own.
    static void* operator new(std::size_t groesse) {
        if (void* frei = freierPlatz_.exchange(nullptr, std::memory_order_acquire)) return frei;
        return ::operator new(groesse);
    }
    static void operator delete(void* platz) {
        if (platz == nullptr) return;
        if (void* alt = freierPlatz_.exchange(platz, std::memory_order_release)) ::operator delete(alt);
    }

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

private:
    static std::atomic<void*> freierPlatz_;
};

std::atomic<void*> DateiDatenService::freierPlatz_{nullptr};

}  // namespace

VemoUfaVzDatenService* getUfaVzDatenService(const Unterfallart&, const Veranlagungszeitraum&) {
    return new DateiDatenService();
}

}  // namespace data

void ladeFeldMetadaten() { data::metadaten(); }

}  // namespace vemo
