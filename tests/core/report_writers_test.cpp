// The pieces of the reports that do not need a run: reading result lines and periods, the counts,
// escaping.
#include <gtest/gtest.h>

#include "core/report_html.h"
#include "core/report_writers.h"

namespace {

using namespace tarvix_core;

TEST(Berichte, ZeitraumDerEingabe) {
    // The period counts only as a key of the outermost object, as a whole number or a text of
    // digits. The nested "1999" is passed over in favour of 2001, and with no top-level period the
    // result is empty, as it is for 2007.5, "20x7" or an object.
    const struct {
        const char* text;
        const char* zeitraum;
    } faelle[] = {
        {R"({"unterfallart": 50, "zeitraum": 2007, "felder": {}})", "2007"},
        {R"({"zeitraum": "2005"})", "2005"},
        {R"({"felder": {"zeitraum": "1999"}, "zeitraum": 2001})", "2001"},
        {R"({"a": [{"zeitraum": 3}], "zeitraum": 2002})", "2002"},
        {R"({"felder": {"zeitraum": "1999"}})", ""},
        {R"({"zeitraum": {"jahr": 2007}})", ""},
        {R"({"zeitraum": "20x7"})", ""},
        {R"({"zeitraum": 2007.5})", ""},
        {R"([{"zeitraum": 2007}])", ""},
        {"kein json", ""},
        {"", ""},
        {R"({"zeitraum": 2007)", "2007"},  // read no further than the period
    };
    for (const auto& f : faelle) EXPECT_EQ(zeitraumDerEingabe(f.text), f.zeitraum) << f.text;
}

// A result line whose texts hold the marks the reader cuts the fields out by.
TEST(Berichte, ErgebniszeileGelesenAuchMitMarkenInDenTexten) {
    FallErgebnis e;
    e.ergebnis = 1;
    // In the written line the quotes inside these values carry a backslash, which tells them from
    // real marks. A reader that missed this would cut the line here, or take "falsch" from the
    // next value as the Steuernummer.
    e.fall.setzeFeld("3000901", 1, 1, "],\"felder\":{");
    e.fall.setzeFeld("3000902", 2, 3, "},\"fallkennung\":{\"steuernummer\":\"falsch\"}");
    e.fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer("2893081508152"), "", "", vemo::Unterfallart(50),
                                                    vemo::Veranlagungszeitraum(2007, "YYYY")));
    // The list comes back split at the semicolon into two fields; 3 returns as lfdNr and 2 as
    // index.
    e.meldungen.meldeFehlerListe(vemo::RegelInfo(vemo::VemoString("],\"felder\":{")), vemo::FehlerInfo(30314),
                                 vemo::FeldSchluesselListe("3006001;3009201"), 0, 3, 2, "");
    e.meldungen.meldeFehler(vemo::RegelInfo(1), vemo::FehlerInfo(5), 0, "???????", -1, -1, "");

    const BerichtsFall f = berichtsFallAusZeile(ergebnisZeile(e, 17), "2007");
    EXPECT_EQ(f.zeile, 17);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.jahr, "2007");
    EXPECT_EQ(f.steuernummer, "2893081508152");
    ASSERT_EQ(f.meldungen.size(), 2u);
    EXPECT_EQ(f.meldungen[0].fehler, 30314);
    EXPECT_EQ(f.meldungen[0].regel, "],\"felder\":{");
    EXPECT_EQ(f.meldungen[0].felder, (std::vector<std::string>{"3006001", "3009201"}));
    EXPECT_EQ(f.meldungen[0].index, 2);
    EXPECT_EQ(f.meldungen[0].lfdNr, 3);
    EXPECT_EQ(f.meldungen[1].felder, std::vector<std::string>{"???????"});
    EXPECT_EQ(f.meldungen[1].index, -1);

    const BerichtsFall u = berichtsFallAusZeile(R"({"zeile":3,"fehler":"empty line"})", "");
    EXPECT_EQ(u.status, 2);
    EXPECT_EQ(u.zeile, 3);
    EXPECT_EQ(u.grund, "empty line");
    // Broken lines give a case with status 2 and a reason, not an exception. A line with neither
    // "ergebnis" nor "fehler" counts as broken too.
    for (const char* kaputt : {"", "{", "[1]", R"({"zeile":3})", R"({"zeile":3,"ergebnis":0,"meldungen":[})"}) {
        const BerichtsFall k = berichtsFallAusZeile(kaputt, "");
        EXPECT_EQ(k.status, 2) << kaputt;
        EXPECT_FALSE(k.grund.empty()) << kaputt;
    }
}

TEST(Berichte, UebersichtDerHaeufigstenFehlernummern) {
    Zaehlung z;
    // Error number 100 + i is reported i + 1 times in one case.
    BerichtsFall f;
    f.status = 1;
    for (int i = 0; i < 22; ++i)
        for (int k = 0; k <= i; ++k) f.meldungen.push_back({100 + i, "", {}, 1, 1, "Text " + std::to_string(i)});
    z.zaehle(f);
    BerichtsFall ok;
    ok.jahr = "2007";
    z.zaehle(ok);
    EXPECT_EQ(z.faelle, 2);
    EXPECT_EQ(z.fehlerfrei, 1);
    EXPECT_EQ(z.proFehler.at(121).meldungen, 22);
    // A case counts once per error number, however often it reports it: 22 reports of 121, one
    // case.
    EXPECT_EQ(z.proFehler.at(121).faelle, 1);
    EXPECT_EQ(z.proJahr.at("2007").fehlerfrei, 1);
    // f has no year set, so it is counted under the empty key.
    EXPECT_EQ(z.proJahr.at("").fehlerhaft, 1);

    const std::string text = fehlerUebersicht(z);
    std::vector<std::string> zeilen;
    for (std::size_t a = 0, e; (e = text.find('\n', a)) != std::string::npos; a = e + 1)
        zeilen.push_back(text.substr(a, e - a));
    // Two heading lines, the 20 most frequent numbers and one line for the rest make 23. Index 2
    // is therefore 121 with 22 reports and index 21 is 102 with 3; left over are 101 and 100 with
    // 2 + 1 = 3 reports.
    ASSERT_EQ(zeilen.size(), 23u) << text;
    EXPECT_NE(zeilen[2].find("121  Text 21"), std::string::npos) << "the most frequent first: " << zeilen[2];
    EXPECT_NE(zeilen[21].find("102  Text 2"), std::string::npos) << zeilen[21];
    EXPECT_EQ(zeilen[22], "weitere 2 Fehlernummern mit zusammen 3 Meldungen in 2 Fällen");
    EXPECT_EQ(fehlerUebersicht(Zaehlung()),
              "Zusammenfassung: 0 Fälle, 0 fehlerfrei, 0 fehlerhaft, 0 unbrauchbar\nkeine Meldungen\n");
}

TEST(Berichte, TexteUndAnkerDerSeite) {
    EXPECT_EQ(htmlText("<script>a & \"b\" 'c'</script>"),
              "&lt;script&gt;a &amp; &quot;b&quot; &#39;c&#39;&lt;/script&gt;");
    // Tab, line feed and UTF-8 bytes stay as they are, while \x01, which HTML does not allow,
    // becomes a reference to the replacement character.
    EXPECT_EQ(htmlText("M\xC3\xBCller\tx\ny\x01z"), "M\xC3\xBCller\tx\ny&#xFFFD;z");
    EXPECT_EQ(feldAnker("3006001"), "feld-3006001");
    EXPECT_EQ(feldAnker("3006001/2/3"), "feld-3006001-2-3");
    // A slash turns into a hyphen, but these characters become an underscore and their hex code:
    // 22 for the quote, 3E for > and 3C for <.
    EXPECT_EQ(feldAnker("a\"><b"), "feld-a_22_3E_3Cb");
    EXPECT_NE(feldAnker("1/2/3"), feldAnker("1-2-3")) << "distinct keys, distinct anchors";
}

}  // namespace
