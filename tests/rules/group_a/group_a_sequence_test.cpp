// How the group runs as a whole: which fields it reads in a year and in which order, the flag
// before every report, the order across the families, and a case of the wrong class.
#include <algorithm>
#include <typeinfo>

#include "tests/rules/group_a/group_a_helpers.h"

namespace gruppe_a_test {
namespace {

using Zugriffe = std::vector<std::string>;

// A case that records every read of the group: field tests ("set"), value texts ("text"), the
// header number, the identification kind and the field counts of rule A3.
class ProtokollFall : public vemo::SpeicherSteuerFall {
public:
    bool istFeldGesetzt(int zusatz, const vemo::VemoString& k, long lfdNr, long index) override {
        zugriffe.push_back("set " + k);
        return SpeicherSteuerFall::istFeldGesetzt(zusatz, k, lfdNr, index);
    }
    vemo::VemoString getFeldWert(bool& gefunden, const vemo::VemoString& k, long lfdNr, long index) override {
        zugriffe.push_back("text " + k);
        return SpeicherSteuerFall::getFeldWert(gefunden, k, lfdNr, index);
    }
    vemo::VemoString getKopfNummer() override {
        zugriffe.push_back("kopfNummer");
        return SpeicherSteuerFall::getKopfNummer();
    }
    vemo::VemoString getKennungsArt() override {
        zugriffe.push_back("kennungsArt");
        return SpeicherSteuerFall::getKennungsArt();
    }
    unsigned long zaehleGefuellteFelder(const vemo::VemoString& k, long lfdNr, long index) const override {
        zugriffe.push_back("zaehle " + k);
        return SpeicherSteuerFall::zaehleGefuellteFelder(k, lfdNr, index);
    }

    mutable Zugriffe zugriffe;
};

struct ProtokollLauf {
    explicit ProtokollLauf(int jahr) : zeitraum(jahr, "YYYY") {}
    Zugriffe laufe() {
        tarvix::currentCase = &fall;
        tarvix::currentResult = &ergebnis;
        tarvix::checkRegelGruppeA(fall, puffer, zeitraum, ergebnis, fehlerFlag);
        return fall.zugriffe;
    }
    vemo::Veranlagungszeitraum zeitraum;
    ProtokollFall fall;
    vemo::PruefErgebnisImpl ergebnis;
    char puffer[39] = {};
    int fehlerFlag = 0;
};

Zugriffe gesetzt(std::initializer_list<const char*> felder) {
    Zugriffe z;
    for (const char* f : felder) z.push_back(std::string("set ") + f);
    return z;
}

Zugriffe operator+(Zugriffe a, const Zugriffe& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 1998 runs only A4, A6, A18, A23, A32, A46 to A50, A60 to A64 and A74 to A78. A copy-equal rule
// reads the texts only when both fields are set; a source-required rule reads the copy first.
TEST(GruppeAAblauf, Jahr1998LiestNurDieFelderSeinerRegeln) {
    ProtokollLauf lauf(1998);
    lauf.fall.setzeFeld("3006901", "1");
    lauf.fall.setzeFeld("3009901", "1");
    const Zugriffe erwartet =
        gesetzt({"3000601", "3001701", "3011101"})                                      // A4, A6, A18
        + gesetzt({"3005001", "3005002", "3101401", "3101402"})                         // A23, A32
        + gesetzt({"3006901", "3009901", "3008901", "3008902", "3101501", "3102401"})   // A46 to A50
        + gesetzt({"3006901", "3009901"}) + Zugriffe{"text 3006901", "text 3009901"}    // A60
        + gesetzt({"3008901", "3008902", "3101501", "3102401"})                         // A61 to A64
        + gesetzt({"3009901", "3006901", "3010001", "3009701", "3009401", "3009501"});  // A74 to A78
    EXPECT_EQ(lauf.laufe(), erwartet);
    EXPECT_EQ(lauf.fehlerFlag, 1);  // A18
}

TEST(GruppeAAblauf, Jahr2009LiestNurDieFelderSeinerRegeln) {
    ProtokollLauf lauf(2009);
    const Zugriffe erwartet =
        Zugriffe{"kennungsArt"}                                                        // A3
        + gesetzt({"3000601", "3001701", "3007301", "3007601", "3008501", "3008601"})  // A4, A6, A9, A12, A16, A17
        + gesetzt({"3011101", "3002601", "3002701", "3002601"})                        // A18, A19, A20
        + gesetzt({"3001401", "3001401", "3001501"})                                   // A21, A22
        + gesetzt({"3005001", "3005002", "3005301", "3005302", "3005701", "3005702"})  // A24, A27, A30
        + gesetzt({"3101303", "3101304", "3101401", "3101402", "3102303", "3102304"})  // A31 to A33
        + gesetzt({"3102203", "3102204", "3102307", "3102308", "3102404", "3102405"})  // A37 to A39
        + gesetzt({"3102503", "3102504", "3102602", "3102603", "3102804", "3102805"})  // A40 to A42
        + gesetzt({"3006001", "3006901", "3008901", "3008902", "3101501", "3102401"})  // A45 to A50
        + gesetzt({"3102601", "3102904"})                                              // A52, A53
        + gesetzt({"3006001", "3006901", "3008901", "3008902", "3101501", "3102401"})  // A59 to A64
        + gesetzt({"3102601", "3102904"})                                              // A66, A70
        + gesetzt({"3009201", "3009901", "3010001", "3009701", "3009401", "3009501"})  // A73 to A78
        + gesetzt({"3009502", "3009602"})                                              // A80, A84
        + gesetzt({"3006001", "3006901", "3008901", "3008902", "3101501", "3102401"})  // A86 to A98
        + gesetzt({"3102601", "3102904"})                                              // A101, A102
        + gesetzt({"3006201", "3006301", "3006401", "3006503", "3006502", "3006501", "3006601", "3006701",
                   "3006801"});  // A107
    EXPECT_EQ(lauf.laufe(), erwartet);
}

TEST(GruppeAAblauf, KopfNummerNurBeiGesetztemFeldGelesen) {
    for (const bool gesetzt : {false, true}) {
        SCOPED_TRACE(gesetzt ? "3002506 gesetzt" : "3002506 leer");
        ProtokollLauf lauf(2005);
        lauf.fall.kopf().kopfNummer = "200";
        if (gesetzt) lauf.fall.setzeFeld("3002506", "X");
        const Zugriffe z = lauf.laufe();
        EXPECT_EQ(std::count(z.begin(), z.end(), "kopfNummer"), gesetzt ? 1 : 0);
    }
}

TEST(GruppeAAblauf, FeldAnzahlNurBeiKennungsArtO) {
    for (const char* art : {"S", "O"}) {
        SCOPED_TRACE(art);
        ProtokollLauf lauf(2009);
        lauf.fall.kopf().kennungsArt = art;
        const Zugriffe z = lauf.laufe();
        const auto zaehlungen =
            std::count_if(z.begin(), z.end(), [](const std::string& s) { return s.rfind("zaehle ", 0) == 0; });
        if (std::string(art) == "O")
            EXPECT_GT(zaehlungen, 0);
        else
            EXPECT_EQ(zaehlungen, 0);
    }
}

// A collector that notes the flag at every report.
class FlaggenBeobachter : public vemo::PruefErgebnisImpl {
public:
    explicit FlaggenBeobachter(const int& flag) : flag_(flag) {}
    bool meldeFehlerListe(const vemo::RegelInfo& regel, const vemo::FehlerInfo& fehler,
                          const vemo::FeldSchluesselListe& liste, int zusatz, long lfdNr, long index,
                          const vemo::VemoString& text) override {
        flagBeiMeldung.push_back(flag_);
        return PruefErgebnisImpl::meldeFehlerListe(regel, fehler, liste, zusatz, lfdNr, index, text);
    }
    std::vector<int> flagBeiMeldung;

private:
    const int& flag_;
};

// One firing rule of nearly every family in one case: reports in the order of the group, each
// made with the flag already set.
TEST(GruppeAAblauf, FamilienInTabellenfolgeUndFlagVorJederMeldung) {
    TestFall f(2005);
    f.fall.kopf().kennungsArt = "O";
    f.feld("3003404", "1")     // A105
        .feld("3008901", "5")  // A91
        .feld("3010001", "5")  // copy of 3008901
        .feld("3006901", "1")  // A60 with 3009901, A88
        .feld("3009901", "1.0")
        .feld("3005001", "1")   // A23
        .feld("3000601", "2")   // A4
        .feld("3002506", "X");  // A1
    FlaggenBeobachter beobachter(f.fehlerFlag);
    tarvix::currentCase = &f.fall;
    tarvix::currentResult = &beobachter;
    tarvix::checkRegelGruppeA(f.fall, f.puffer, f.zeitraum, beobachter, f.fehlerFlag);

    Meldungen m;
    for (const auto& x : beobachter.getMeldungen()) m.emplace_back(x.fehler, x.felder);
    const Meldungen erwartet = {{190020, {"3002506"}}, {190021, {"3000901", "3001101", "3001201"}},
                                {30010, {"3000601"}},  {30070, kKeinFeld},
                                {10007, kKeinFeld},    {30090, {"3005001"}},
                                {30240, {"3006901"}},  {30240, {"3009901"}},
                                {30317, {"3006901"}},  {30321, {"3008901"}},
                                {30365, {"3003404"}}};
    EXPECT_EQ(m, erwartet);
    EXPECT_EQ(beobachter.flagBeiMeldung, std::vector<int>(erwartet.size(), 1));
}

TEST(GruppeAAblauf, GesetzteFlagBleibtOhneMeldung) {
    TestFall f(2009);
    fuelleGrundangaben(f);
    f.fehlerFlag = 1;
    EXPECT_TRUE(laufeGruppeA(f).empty());
    EXPECT_EQ(f.fehlerFlag, 1);
}

// Field values of a case that is not a declaration case.
class NurFeldWerte : public vemo::SteuerFallFeldWerte {};

// From 1999 rule A3 needs a declaration case; another class escapes the group after A1 and A2.
TEST(GruppeAAblauf, FalscheFallklasseBrichtBeiA3Ab) {
    TestFall f(2005);
    fuelleGrundangaben(f);
    f.feld("3002506", "X").feld("3000601", "2");
    NurFeldWerte werte;
    f.macheAktuell();
    EXPECT_THROW(tarvix::checkRegelGruppeA(werte, f.puffer, f.zeitraum, f.ergebnis, f.fehlerFlag), std::bad_cast);
    EXPECT_EQ(f.meldungen(), (Meldungen{{190020, {"3002506"}}}));
}

TEST(GruppeAAblauf, FalscheFallklasseVor1999OhneFolgen) {
    TestFall f(1998);
    fuelleGrundangaben(f);
    f.feld("3000601", "2");
    NurFeldWerte werte;
    f.macheAktuell();
    EXPECT_NO_THROW(tarvix::checkRegelGruppeA(werte, f.puffer, f.zeitraum, f.ergebnis, f.fehlerFlag));
    EXPECT_EQ(f.meldungen(), (Meldungen{{30010, {"3000601"}}}));
}

}  // namespace
}  // namespace gruppe_a_test
