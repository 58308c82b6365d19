#include "core/check_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text_encoding.h"

namespace tarvix_core {

namespace {

#if defined(__GLIBC__)
// glibc's srand works its state out anew each time, a few hundred steps of the generator. The
// state after srand(1) is always the same, so it is worked out once and copied back. Two state
// arrays of the size of glibc's own take turns: setstate stores the position reached into the
// array it leaves and takes the position from the first word of the array it switches to, so the
// copy must never go into the array in use.
struct Zufallsstand {
    static constexpr std::size_t kGroesse = 128;  // glibc's default kind of generator
    alignas(std::int32_t) char anfang[kGroesse];
    alignas(std::int32_t) char felder[2][kGroesse];
    int aktiv = 0;

    Zufallsstand() {
        char* vorher = ::initstate(1, felder[0], kGroesse);
        std::memcpy(anfang, felder[0], kGroesse);
        ::setstate(vorher);
    }
};
#endif

}  // namespace

void zufallsfolgeVonVorn() {
#if defined(__GLIBC__)
    static Zufallsstand stand;
    stand.aktiv = 1 - stand.aktiv;
    std::memcpy(stand.felder[stand.aktiv], stand.anfang, Zufallsstand::kGroesse);
    ::setstate(stand.felder[stand.aktiv]);
#else
    std::srand(1);
#endif
}

std::unique_ptr<FallErgebnis> pruefe(PluginHost& host, vemo::IniKonfiguration& konfiguration, const Falldaten& daten) {
    auto e = std::make_unique<FallErgebnis>();
    pruefe(host, konfiguration, daten, *e);
    return e;
}

void pruefe(PluginHost& host, vemo::IniKonfiguration& konfiguration, const Falldaten& daten, FallErgebnis& e) {
    vemo::service::ValidierungsService& dienst = host.dienstFuer(daten.unterfallart, daten.zeitraum);
    // The case of the run before is built anew in place: its nodes, its index and the memory of
    // the result's lists stay.
    e.meldungen.leeren();
    baueFallNeu(daten, e.fall);
    konfiguration.schreibvorgaengeLeeren();
    // The filing reference draws random digits: every case starts from the C runtime's unseeded
    // sequence, so a case gives the same result alone, in a batch and in any worker.
    zufallsfolgeVonVorn();
    e.ergebnis = dienst.validate(e.fall, daten.unterfallart, daten.zeitraum, e.meldungen, nullptr, nullptr);
    e.konfiguration = konfiguration.schreibvorgaenge();
}

std::string feldSchluesselText(const vemo::FeldAdresse& a) {
    if (a.index == 1 && a.lfdNr == 1) return latin1NachUtf8(a.feldkennung);
    return latin1NachUtf8(a.feldkennung) + "/" + std::to_string(a.index) + "/" + std::to_string(a.lfdNr);
}

namespace {

bool nurZiffern(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Feldkennungen compare as numbers; the plug-in writes only seven-digit ones, where this is the
// text order, but a key of another length must not land out of place.
int vergleicheKennung(const std::string& a, const std::string& b) {
    if (nurZiffern(a) && nurZiffern(b)) {
        const auto ohneNullen = [](const std::string& s) {
            const auto p = s.find_first_not_of('0');
            return p == std::string::npos ? s.size() : p;
        };
        const std::size_t x = ohneNullen(a), y = ohneNullen(b);
        const std::size_t lx = a.size() - x, ly = b.size() - y;
        if (lx != ly) return lx < ly ? -1 : 1;
        const int c = a.compare(x, lx, b, y, ly);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : (c == 0 ? 0 : 1);
}

}  // namespace

bool feldVor(const vemo::FeldAdresse& a, const vemo::FeldAdresse& b) {
    const int k = vergleicheKennung(a.feldkennung, b.feldkennung);
    if (k != 0) return k < 0;
    if (a.index != b.index) return a.index < b.index;
    return a.lfdNr < b.lfdNr;
}

std::vector<const vemo::FeldSpeicher::value_type*> felderInAusgabeFolge(const vemo::SpeicherSteuerFall& fall) {
    std::vector<const vemo::FeldSpeicher::value_type*> folge;
    folge.reserve(fall.felder().size());
    // The store is ordered by Feldkennung text, index and running number: for Feldkennungen of
    // digits only, all of one length (the usual case), that is already the order of feldVor.
    bool gleichLangeZiffern = true;
    const std::size_t laenge = fall.felder().empty() ? 0 : fall.felder().begin()->first.feldkennung.size();
    for (const auto& f : fall.felder()) {
        folge.push_back(&f);
        if (gleichLangeZiffern && (f.first.feldkennung.size() != laenge || !nurZiffern(f.first.feldkennung)))
            gleichLangeZiffern = false;
    }
    if (!gleichLangeZiffern)
        std::stable_sort(folge.begin(), folge.end(),
                         [](const auto* a, const auto* b) { return feldVor(a->first, b->first); });
    return folge;
}

}  // namespace tarvix_core
