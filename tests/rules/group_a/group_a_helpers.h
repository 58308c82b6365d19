// Shared pieces of the group A tests: running the group on a test case, the two statements that
// keep rules A18 and A19 quiet, and a scenario table row with its runner.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "rules/group_a/group_a.h"
#include "tests/support/test_case.h"

namespace gruppe_a_test {

using testhilfe::Meldungen;
using testhilfe::TestFall;

inline const std::vector<std::string> kKeinFeld = {"???????"};

inline Meldungen laufeGruppeA(TestFall& f) {
    f.macheAktuell();
    tarvix::checkRegelGruppeA(f.fall, f.puffer, f.zeitraum, f.ergebnis, f.fehlerFlag);
    return f.meldungen();
}

// 3011101 and 3002601 filled: rules A18 and A19 stay quiet in every year.
inline void fuelleGrundangaben(TestFall& f) { f.feld("3011101", "0").feld("3002601", "1"); }

struct Feld {
    std::string kennung;
    std::string wert;
    long index = 1;
    long lfdNr = 1;
};

// One case of a table: a year, its fields (A18 and A19 kept quiet unless `grundangaben` is false),
// the header data that rules A1 to A3 read, and the whole group's reports in order.
struct Szenario {
    std::string name;
    int jahr;
    std::vector<Feld> felder;
    Meldungen erwartet;
    bool grundangaben = true;
    std::string kopfNummer = "00000";
    std::string kennungsArt = "S";
};

inline std::ostream& operator<<(std::ostream& os, const Szenario& s) { return os << s.name; }

inline std::string szenarioName(const ::testing::TestParamInfo<Szenario>& info) { return info.param.name; }

// Runs the group on the scenario's case and checks reports and flag: a case with reports ends
// with the flag 1, a case without keeps it 0.
inline void pruefeSzenario(const Szenario& s) {
    TestFall f(s.jahr);
    if (s.grundangaben) fuelleGrundangaben(f);
    for (const Feld& feld : s.felder) f.feld(feld.kennung, feld.wert, feld.index, feld.lfdNr);
    f.fall.kopf().kopfNummer = s.kopfNummer;
    f.fall.kopf().kennungsArt = s.kennungsArt;
    EXPECT_EQ(laufeGruppeA(f), s.erwartet);
    EXPECT_EQ(f.fehlerFlag, s.erwartet.empty() ? 0 : 1);
}

}  // namespace gruppe_a_test
