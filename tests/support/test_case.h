// A case for tests, built in one line per field, made current for the toolkit, with its reports
// read back as (error number, keys) pairs.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "caseaccess/toolkit.h"
#include "host/result_collector.h"
#include "platform/case/memory_case.h"
#include "plugin/period_keys.h"

namespace testhilfe {

using Meldungen = std::vector<std::pair<long, std::vector<std::string>>>;

// One report of the error number on each of the fields, in order.
inline Meldungen je(long fehler, std::initializer_list<const char*> felder) {
    Meldungen m;
    for (const char* k : felder) m.push_back({fehler, {k}});
    return m;
}

// The reports of several parts one after the other.
inline Meldungen folge(std::initializer_list<Meldungen> teile) {
    Meldungen alle;
    for (const auto& t : teile) alle.insert(alle.end(), t.begin(), t.end());
    return alle;
}

class TestFall {
public:
    explicit TestFall(long jahr = 2009) : zeitraum(jahr, "YYYY") {
        fall.kopf().unterfallart = vemo::Unterfallart(50);
        fall.setzeFallkennungDirekt(
            vemo::Fallkennung(vemo::SteuerNummer(""), "", "", vemo::Unterfallart(50), zeitraum));
        macheAktuell();
    }
    // Field with index 1 and running number 1 unless given.
    TestFall& feld(const std::string& kennung, const std::string& wert, long index = 1, long lfdNr = 1) {
        fall.setzeFeld(kennung, index, lfdNr, wert);
        return *this;
    }
    void macheAktuell() {
        tarvix::currentCase = &fall;
        tarvix::currentResult = &ergebnis;
    }
    Meldungen meldungen() const {
        Meldungen m;
        for (const auto& x : ergebnis.getMeldungen()) m.emplace_back(x.fehler, x.felder);
        return m;
    }
    std::vector<long> fehlernummern() const {
        std::vector<long> n;
        for (const auto& x : ergebnis.getMeldungen()) n.push_back(x.fehler);
        return n;
    }

    vemo::Veranlagungszeitraum zeitraum;
    vemo::SpeicherSteuerFall fall;
    vemo::PruefErgebnisImpl ergebnis;
    char puffer[39] = {};
    int fehlerFlag = 0;
};

}  // namespace testhilfe
