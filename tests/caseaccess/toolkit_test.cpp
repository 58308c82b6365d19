/*
 * Tries the helpers with which rules read fields and report errors. isSet, the getters and anySet
 * receive no case as argument but work on the current one, and reportError sends to the current
 * result; a TestFall puts both in place, so a test builds it first. The last test covers
 * Regelkontext, which offers similar queries and reports and also raises an error flag.
 */
#include <gtest/gtest.h>

#include "caseaccess/rule_notation.h"
#include "caseaccess/toolkit.h"
#include "support/test_case.h"

namespace {

using tarvix::VemoString;
using testhilfe::TestFall;

const char* const kPuffer = "";
const VemoString kZeitraum = "2009";

TEST(ToolkitTest, GesetztesFeldMitLeeremText) {
    TestFall f;
    f.feld("3006001", "");
    // Presence and content are separate: a field with empty text is set, yet reads as "" and 0.
    EXPECT_EQ(tarvix::isSet(kPuffer, kZeitraum, "3006001", "01", "00001"), 1);
    EXPECT_EQ(tarvix::getString(kPuffer, kZeitraum, "3006001", "01", "00001"), "");
    EXPECT_EQ(tarvix::getInt64(kPuffer, kZeitraum, "3006001", "01", "00001"), 0);
    EXPECT_EQ(tarvix::getDouble(kPuffer, kZeitraum, "3006001", "01", "00001"), 0.0);
    EXPECT_EQ(tarvix::isSet(kPuffer, kZeitraum, "3006002", "01", "00001"), 0);
}

TEST(ToolkitTest, IndexUndLaufendeNummerWerdenNichtVertauscht) {
    TestFall f;
    // As index and running number differ, a swap would find no field. The helpers take them as the
    // padded texts "02" and "00003". The comma is read as the decimal mark, and getInt64 returns
    // 12 for 12,5.
    f.feld("3006001", "12,5", /*index*/ 2, /*lfdNr*/ 3);
    EXPECT_EQ(tarvix::isSet(kPuffer, kZeitraum, "3006001", "02", "00003"), 1);
    EXPECT_EQ(tarvix::isSet(kPuffer, kZeitraum, "3006001", "03", "00002"), 0);
    EXPECT_EQ(tarvix::getString(kPuffer, kZeitraum, "3006001", "02", "00003"), "12,5");
    EXPECT_EQ(tarvix::getString(kPuffer, kZeitraum, "3006001", "03", "00002"), "");
    EXPECT_DOUBLE_EQ(tarvix::getDouble(kPuffer, kZeitraum, "3006001", "02", "00003"), 12.5);
    EXPECT_EQ(tarvix::getInt64(kPuffer, kZeitraum, "3006001", "02", "00003"), 12);
}

TEST(ToolkitTest, UngefaehrGleichIstStrengInnerhalbVon0001) {
    EXPECT_FALSE(tarvix::approx(0.0, 0.001));
    EXPECT_TRUE(tarvix::approx(0.0, 0.0009));
    // In double arithmetic 1.001 - 1.0 comes out slightly below 0.001, so testing the plain
    // difference against 0.001 would return true. The expected false needs a limit formed
    // differently, for example by comparing 1.001 with 1.0 + 0.001.
    EXPECT_FALSE(tarvix::approx(1.001, 1.0));
    EXPECT_TRUE(tarvix::approx(100.0005, 100.0));
    EXPECT_FALSE(tarvix::approx(100.002, 100.0));
    EXPECT_TRUE(tarvix::approx(-5.0, -5.0));
}

TEST(ToolkitTest, AnySetHaeltBeimErstenTreffer) {
    TestFall f;
    f.feld("3000601", "1");
    EXPECT_FALSE(tarvix::anySet(kPuffer, kZeitraum, {}, "01", "00001", 1));
    EXPECT_TRUE(tarvix::anySet(kPuffer, kZeitraum, {"3000701", "3000601"}, "01", "00001", 1));
    EXPECT_FALSE(tarvix::anySet(kPuffer, kZeitraum, {"3000701", "3000801"}, "01", "00001", 1));
    // wanted presence 0: true at the first key that is not set
    EXPECT_TRUE(tarvix::anySet(kPuffer, kZeitraum, {"3000601", "3000701"}, "01", "00001", 0));
}

TEST(ToolkitTest, MeldungMitPlatzhalternUndSchluesselliste) {
    TestFall f;
    // Question marks in place of index and running number come back as -1, and a semicolon list is
    // split into separate keys within one report.
    tarvix::reportError(kPuffer, kZeitraum, "???????", "??", "?????", 10150, 0);
    tarvix::reportError(kPuffer, kZeitraum, "3200902;3200903", "02", "00003", 30611, 0);
    const auto& m = f.ergebnis.getMeldungen();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].fehler, 10150);
    EXPECT_EQ(m[0].felder, std::vector<std::string>{"???????"});
    EXPECT_EQ(m[0].index, -1);
    EXPECT_EQ(m[0].lfdNr, -1);
    EXPECT_EQ(m[0].regel, "1");
    EXPECT_EQ(m[0].regelNummer, 1);
    EXPECT_EQ(m[1].felder, (std::vector<std::string>{"3200902", "3200903"}));
    EXPECT_EQ(m[1].index, 2);
    EXPECT_EQ(m[1].lfdNr, 3);
}

// A collector of another class than the host's still receives every report.
class FremderSammler : public vemo::PruefErgebnis {
public:
    std::size_t getAnzahlMeldungen() const override { return listen; }
    void leeren() override { listen = 0; }
    // Left without effect: a report arriving this way would leave listen at 0 and fail the test.
    void meldeFehler(const vemo::RegelInfo&, const vemo::FehlerInfo&, int, const vemo::VemoString&, long, long,
                     const vemo::VemoString&) override {}
    bool meldeFehlerListe(const vemo::RegelInfo&, const vemo::FehlerInfo& fehler, const vemo::FeldSchluesselListe&, int,
                          long, long, const vemo::VemoString&) override {
        ++listen;
        letzter = fehler.getNummer();
        return true;
    }
    std::size_t listen = 0;
    long letzter = 0;
};

TEST(ToolkitTest, MeldungAnFremdenSammlerGehtNichtVerloren) {
    TestFall f;
    FremderSammler sammler;
    tarvix::currentResult = &sammler;
    tarvix::reportError(kPuffer, kZeitraum, "3006001", "01", "00001", 30314, 0);
    EXPECT_EQ(sammler.listen, 1u);
    EXPECT_EQ(sammler.letzter, 30314);
    // Sets the current result back before sammler is destroyed, so the global pointer is not left
    // on a dead object. A failed EXPECT still gets here; a failed ASSERT above would return too
    // early.
    f.macheAktuell();
}

TEST(ToolkitTest, FeldAnzahlZaehltUeberAlleIndizesUndLaufendenNummern) {
    TestFall f;
    f.feld("3000901", "Name").feld("3001101", "Str").feld("3001201", "12345 Ort");
    const vemo::FeldSchluesselListe liste("3000901;3001101;3001201");
    // Three keys, each present once, pass. A second 3001201 at index 3 and running number 2 makes
    // the count wrong, and a case with no field at all fails too.
    EXPECT_TRUE(tarvix::pruefeFeldAnzahl(f.fall, liste, 1, 1));
    f.feld("3001201", "zweite Zeile", 3, 2);
    EXPECT_FALSE(tarvix::pruefeFeldAnzahl(f.fall, liste, 1, 1));
    TestFall leer;
    EXPECT_FALSE(tarvix::pruefeFeldAnzahl(leer.fall, liste, 1, 1));
}

TEST(ToolkitTest, SchluesselAusStamm) { EXPECT_EQ(tarvix::schluesselAusStamm("30087", "01"), "3008701"); }

TEST(RegelnotationTest, ListenUndMeldungSetzenDasFlag) {
    TestFall f;
    f.feld("3008701", "1").feld("3008801", "");
    tarvix::Regelkontext r(f.puffer, kZeitraum, 2009, f.fehlerFlag);
    EXPECT_TRUE(r.allSet({"3008701", "3008801"}));
    EXPECT_FALSE(r.allSet({"3008701", "3008901"}));
    EXPECT_TRUE(r.noneSet({}));
    EXPECT_TRUE(r.gilt(tarvix::ab(2009)));
    EXPECT_FALSE(r.gilt(tarvix::bis(2002, 2008)));
    // The queries above leave the flag at 0; the first report raises it.
    EXPECT_EQ(f.fehlerFlag, 0);
    // Gives one report for each key that is set and passes over 3008901, while the call of report
    // below puts both its keys into a single one.
    r.reportGesetzte(30370, {"3008701", "3008901", "3008801"});
    EXPECT_EQ(f.fehlerFlag, 1);
    EXPECT_EQ(f.meldungen(), (testhilfe::Meldungen{{30370, {"3008701"}}, {30370, {"3008801"}}}));
    r.report(30610, {"3200902", "3200903"});
    EXPECT_EQ(f.meldungen().back(), (std::pair<long, std::vector<std::string>>{30610, {"3200902", "3200903"}}));
}

}  // namespace
