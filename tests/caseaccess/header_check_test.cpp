/*
 * Feeds checkVorsatz with header data that differs from a clean default in a few places and
 * compares the error numbers in the order they were reported. Each Kopf is one case; pruefe turns
 * it into a TestFall, has transformiereSteuerFall fill the legacy record, and only then calls the
 * check, which takes both. The rows also pin down how the steps depend on each other: some errors
 * suppress later tests, others do not.
 */
#include <gtest/gtest.h>

#include "caseaccess/header_check.h"
#include "caseaccess/legacy_record.h"
#include "support/test_case.h"

// The case tables below are laid out by hand, a row a line, as the written tables are.
// clang-format off

namespace {

// The header data of one case; defaults describe a clean annual return with tax number.
struct Kopf {
    const char* name;
    long jahr = 2009;
    const char* unterfallart = "50";
    // Allowed codes depend on unterfallart and year: with "10", code "03" passes in 2002 and gives
    // 10066 in 2003.
    const char* zusatzCode = "01";
    // "S" leads to the test of the tax number (error 5); "O" skips it and has the tax office
    // number tested instead (10011), except when kopfNummer is "00200".
    const char* kennungsArt = "S";
    // The fifth digit must be 0: "2893181508152" is rejected, and even the purely formal test for
    // "00200" refuses "9999199999999".
    const char* steuerNummer = "2893081508152";
    const char* kopfNummer = "00000";
    // Blanks and tabs around the text are ignored, but upper and lower case matter: "internet"
    // fails where "INTERNET" passes. "PK" is accepted at head number 200 and refused at 201.
    const char* kanal = "";
    int bufa = 2893;
    // Empty means that no tax id is given. With unterfallart "50", or with "10" before 2007, a
    // given id brings 10080. With "10" in 2007 the number itself is tested: "86095742719" passes,
    // while "86095742718", with another last digit, gives 10081.
    const char* idNr1 = "";
    const char* idNr2 = "";
    // Compared as a sequence, so the order of the reports counts: in {10150, 5} the channel error
    // stands before the tax number error.
    std::vector<long> erwartet = {};
    // Without this form, an otherwise clean case with unterfallart "10" reports error 4.
    bool esT1A = false;
};

std::vector<long> pruefe(const Kopf& k, bool* ok = nullptr) {
    testhilfe::TestFall f(k.jahr);
    auto& kopf = f.fall.kopf();
    kopf.unterfallart = vemo::Unterfallart(vemo::VemoString(k.unterfallart));
    kopf.zusatzCode = k.zusatzCode;
    kopf.kennungsArt = k.kennungsArt;
    kopf.kopfNummer = k.kopfNummer;
    kopf.kanal = k.kanal;
    kopf.bufaNummer = k.bufa;
    if (k.esT1A) f.fall.setzeVordrucke({"ESt1A"});
    f.fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer(k.steuerNummer), k.idNr1, k.idNr2,
                                                    vemo::Unterfallart(vemo::VemoString(k.unterfallart)), f.zeitraum));
    tarvix::DBEndsV satz;
    // The record is a copy of the case at this moment, so header values set after this call would
    // not reach it.
    tarvix::transformiereSteuerFall(f.fall, satz);
    const bool ergebnis = tarvix::checkVorsatz(f.fall, satz);
    if (ok != nullptr) *ok = ergebnis;
    // A header error belongs to no single field, so each report must carry the placeholder key and
    // -1 for both index and running number.
    for (const auto& m : f.ergebnis.getMeldungen()) {
        EXPECT_EQ(m.felder, std::vector<std::string>{"???????"});
        EXPECT_EQ(m.index, -1);
        EXPECT_EQ(m.lfdNr, -1);
    }
    return f.fehlernummern();
}

void PrintTo(const Kopf& k, std::ostream* os) { *os << k.name; }

Kopf k(const char* name) {
    Kopf x;
    x.name = name;
    return x;
}

class KopfpruefungTest : public ::testing::TestWithParam<Kopf> {};

TEST_P(KopfpruefungTest, MeldetGenauDieErwartetenFehler) {
    bool ok = false;
    EXPECT_EQ(pruefe(GetParam(), &ok), GetParam().erwartet);
    // The return value must agree with the list: true exactly when nothing was reported.
    EXPECT_EQ(ok, GetParam().erwartet.empty());
}

// Each row stands in a block with its own x built from the defaults, so no setting leaks into the
// next row.
std::vector<Kopf> faelle() {
    std::vector<Kopf> v;
    auto add = [&](Kopf x) { v.push_back(x); };
    add(k("Sauber"));
    { Kopf x = k("KanalPkMitLeerzeichenBei200"); x.kopfNummer = "00200"; x.kanal = "  PK\t"; add(x); }
    { Kopf x = k("KanalPkBei201"); x.kopfNummer = "00201"; x.kanal = "PK"; x.erwartet = {10150}; add(x); }
    { Kopf x = k("KanalInternet"); x.kanal = "INTERNET"; add(x); }
    { Kopf x = k("KanalKleingeschrieben"); x.kanal = "internet"; x.erwartet = {10150}; add(x); }
    // "200" counts as 200 in the channel test, but is not "00200" in the tax-number test.
    { Kopf x = k("Kopfnummer200OhneNullen"); x.kopfNummer = "200"; x.kanal = "PK"; x.steuerNummer = "1234501234567"; x.erwartet = {5}; add(x); }
    { Kopf x = k("Uf10Im2002MitCode03"); x.jahr = 2002; x.unterfallart = "10"; x.zusatzCode = "03"; x.esT1A = true; add(x); }
    { Kopf x = k("Uf10Im2002MitCode09"); x.jahr = 2002; x.unterfallart = "10"; x.zusatzCode = "09"; x.esT1A = true; x.erwartet = {10065}; add(x); }
    { Kopf x = k("Uf10Im2003MitCode03"); x.jahr = 2003; x.unterfallart = "10"; x.zusatzCode = "03"; x.esT1A = true; x.erwartet = {10066}; add(x); }
    { Kopf x = k("Uf20MitCode02"); x.unterfallart = "20"; x.zusatzCode = "02"; x.erwartet = {10070}; add(x); }
    { Kopf x = k("Uf21MitCode04"); x.unterfallart = "21"; x.zusatzCode = "04"; add(x); }
    { Kopf x = k("Uf50MitCode02"); x.zusatzCode = "02"; x.erwartet = {10071}; add(x); }
    { Kopf x = k("Uf77MitCode04"); x.unterfallart = "77"; x.zusatzCode = "04"; x.erwartet = {10072}; add(x); }
    { Kopf x = k("Uf10OhneESt1A"); x.unterfallart = "10"; x.erwartet = {4}; add(x); }
    // Step 3 ends at its first failure: 10066 and no 4 for the missing form.
    { Kopf x = k("Schritt3EndetBeimErstenFehler"); x.unterfallart = "10"; x.zusatzCode = "02"; x.erwartet = {10066}; add(x); }
    // A channel error suppresses step 3 only: the tax-number test still runs.
    { Kopf x = k("KanalfehlerUnterdruecktNurSchritt3"); x.kanal = "FAX"; x.zusatzCode = "02"; x.steuerNummer = "123"; x.erwartet = {10150, 5}; add(x); }
    { Kopf x = k("SteuernummerUngueltig"); x.steuerNummer = "2893181508152"; x.erwartet = {5}; add(x); }
    { Kopf x = k("SteuernummerBei00200NurFormal"); x.kopfNummer = "00200"; x.steuerNummer = "9999099999999"; add(x); }
    { Kopf x = k("SteuernummerBei00200FuenfteNichtNull"); x.kopfNummer = "00200"; x.steuerNummer = "9999199999999"; x.erwartet = {5}; add(x); }
    { Kopf x = k("SteuernummerBei00200ZwoelfStellen"); x.kopfNummer = "00200"; x.steuerNummer = "999909999999"; x.erwartet = {5}; add(x); }
    // The record keeps 13 characters of the tax number; a longer text is cut and fails.
    { Kopf x = k("SteuernummerUeberIhremRaumGekuerzt"); x.steuerNummer = " 2893081508152"; x.erwartet = {5}; add(x); }
    { Kopf x = k("KennungOOhneSteuernummertest"); x.kennungsArt = "O"; x.steuerNummer = ""; add(x); }
    { Kopf x = k("IdNrBeiUf50"); x.jahr = 2005; x.idNr1 = "86095742719"; x.erwartet = {10080}; add(x); }
    { Kopf x = k("IdNrBeiUf10Vor2007"); x.jahr = 2006; x.unterfallart = "10"; x.esT1A = true; x.idNr2 = "86095742719"; x.erwartet = {10080}; add(x); }
    { Kopf x = k("IdNrBeiUf10Gueltig"); x.jahr = 2007; x.unterfallart = "10"; x.esT1A = true; x.idNr1 = "86095742719"; x.idNr2 = "11234567890"; add(x); }
    // 10081 does not stop the test of tax id 2.
    { Kopf x = k("BeideIdNrUngueltig"); x.jahr = 2007; x.unterfallart = "10"; x.esT1A = true; x.idNr1 = "86095742718"; x.idNr2 = "47158236906"; x.erwartet = {10081, 10082}; add(x); }
    // An earlier error suppresses 10081 and 10082, but not 10080.
    { Kopf x = k("FruehererFehlerUnterdrueckt10081"); x.jahr = 2007; x.unterfallart = "10"; x.esT1A = true; x.steuerNummer = "1"; x.idNr1 = "86095742718"; x.erwartet = {5}; add(x); }
    { Kopf x = k("FruehererFehlerNicht10080"); x.steuerNummer = "1"; x.idNr1 = "86095742718"; x.erwartet = {5, 10080}; add(x); }
    { Kopf x = k("FinanzamtUngueltigBeiO"); x.kennungsArt = "O"; x.bufa = 1234; x.erwartet = {10011}; add(x); }
    { Kopf x = k("FinanzamtZuKurzBeiO"); x.kennungsArt = "O"; x.bufa = 928; x.erwartet = {10011}; add(x); }
    { Kopf x = k("FinanzamtBei00200NichtGeprueft"); x.kennungsArt = "O"; x.kopfNummer = "00200"; x.bufa = 1234; add(x); }
    { Kopf x = k("FinanzamtBeiSNichtGeprueft"); x.bufa = 1234; add(x); }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Faelle, KopfpruefungTest, ::testing::ValuesIn(faelle()),
                         [](const ::testing::TestParamInfo<Kopf>& i) { return std::string(i.param.name); });

}  // namespace
// clang-format on
