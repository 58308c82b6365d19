// The rule catalogue against the rule tables and the written rule lists: counts per group and
// year, the checks of single years, the texts, and the two output forms.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/rule_catalogue.h"
#include "core/text_encoding.h"
#include "host/vemoutil.h"
#include "platform/vemoutil/message_texts.h"
#include "rules/rule_tables.h"

namespace {

using tarvix_core::KatalogEintrag;
using tarvix_core::regelKatalog;

// The rows of one table that apply to the year, counted straight from the table.
template <typename Tabelle>
std::size_t imJahr(const Tabelle& tabelle, int jahr) {
    std::size_t n = 0;
    for (const auto& zeile : tabelle) n += zeile.jahre.enthaelt(jahr) ? 1 : 0;
    return n;
}

// Counts the expected checks per group from the rule tables themselves, without going through
// regelKatalog, so that a table the catalogue leaves out or reads twice shows up as a difference.
// A new rule table has to be added to the sums here as well.
std::map<std::string, std::size_t> tabellenJeGruppe(int jahr) {
    using namespace tarvix;
    std::map<std::string, std::size_t> n;
    n[kGruppeVorsatz] = imJahr(vorsatz::kVorsatzRegeln, jahr);
    // kNeuaufnahme and kAlternativen are single rules and not tables, so each adds 1 or 0 where
    // the others add their matching rows.
    n[kGruppeA] = imJahr(gruppe_a::kKopfNummerRegeln, jahr) + (gruppe_a::kNeuaufnahme.jahre.enthaelt(jahr) ? 1 : 0) +
                  imJahr(gruppe_a::kKennzeichenRegeln, jahr) + imJahr(gruppe_a::kPflichtangabeRegeln, jahr) +
                  (gruppe_a::kAlternativen.jahre.enthaelt(jahr) ? 1 : 0) +
                  imJahr(gruppe_a::kDatumVorZeitraumEnde, jahr) + imJahr(gruppe_a::kDatumOhneZeitraum, jahr) +
                  imJahr(gruppe_a::kPaarRegeln, jahr) + imJahr(gruppe_a::kKopiePflicht, jahr) +
                  imJahr(gruppe_a::kKopieGleich, jahr) + imJahr(gruppe_a::kQuellePflicht, jahr) +
                  imJahr(gruppe_a::kSummenRegeln, jahr) + imJahr(gruppe_a::kBegleitRegeln, jahr);
    n[kGruppeB] = imJahr(gruppe_b::kZeilenRegeln, jahr) + imJahr(gruppe_b::kBegleitRegeln, jahr) +
                  imJahr(gruppe_b::kInhaltsRegeln, jahr);
    n[kGruppeC] = imJahr(gruppe_c::kInhaltsRegeln, jahr);
    // The bank rules are counted as a block: one range of years decides for the whole table, so a
    // year gets all its rows or none.
    n[kGruppeBankverbindung] =
        gruppe_c::kBankverbindungJahre.enthaelt(jahr) ? std::size(bankverbindung::kBankRegeln) : 0;
    return n;
}

std::map<std::string, std::size_t> katalogJeGruppe(const std::vector<KatalogEintrag>& katalog) {
    std::map<std::string, std::size_t> n;
    // The five groups start at zero because tabellenJeGruppe also sets all five keys; without this
    // a group with no check in a year would be absent here and the maps would differ. An entry
    // with an unknown group name adds a sixth key and fails the comparison.
    for (const char* g : {tarvix::kGruppeVorsatz, tarvix::kGruppeA, tarvix::kGruppeB, tarvix::kGruppeC,
                          tarvix::kGruppeBankverbindung})
        n[g] = 0;
    for (const auto& e : katalog) ++n[e.gruppe];
    return n;
}

TEST(RegelKatalogTest, JeGruppeUndJahrSoVieleWieInDenTabellen) {
    std::size_t summe = 0;
    for (int jahr = tarvix::kErstesJahr; jahr <= tarvix::kLetztesJahr; ++jahr) {
        const auto katalog = regelKatalog(jahr);
        EXPECT_EQ(katalogJeGruppe(katalog), tabellenJeGruppe(jahr)) << jahr;
        for (const auto& e : katalog) EXPECT_TRUE(e.vonJahr <= jahr && jahr <= e.bisJahr) << e.regel << " in " << jahr;
        summe += katalog.size();
    }
    // Over all years each check counts once for every year it applies to.
    std::size_t jahreAllerEintraege = 0;
    // An entry for 1999 to 2007 adds 2007 - 1999 + 1 = 9, matching the nine yearly catalogues it
    // appears in. A range cut short or an entry lost in one year makes the two sums differ.
    for (const auto& e : regelKatalog()) jahreAllerEintraege += static_cast<std::size_t>(e.bisJahr - e.vonJahr + 1);
    EXPECT_EQ(summe, jahreAllerEintraege);
    EXPECT_EQ(regelKatalog().size(), 12u + 109u + 24u + 5u + 13u);
    // Years just outside the range give an empty catalogue, not an error.
    EXPECT_TRUE(regelKatalog(1997).empty());
    EXPECT_TRUE(regelKatalog(2010).empty());
}

// Keeps the catalogue's order and its repeats, so the lists compared below fix both: B1 stands
// twice in 1999 because two entries carry that rule name.
std::vector<std::string> regelnDerGruppe(int jahr, const std::string& gruppe) {
    std::vector<std::string> regeln;
    for (const auto& e : regelKatalog(jahr))
        if (e.gruppe == gruppe) regeln.push_back(e.regel);
    return regeln;
}

// The checks of a year as the written rules list them.
TEST(RegelKatalogTest, DieRegelnEinzelnerJahre) {
    using V = std::vector<std::string>;
    EXPECT_EQ(regelnDerGruppe(1998, "A"), (V{"A4", "A6", "A18", "A23", "A32", "A46", "A47", "A48", "A49", "A50", "A60",
                                              "A61", "A62", "A63", "A64", "A74", "A75", "A76", "A77", "A78"}));
    EXPECT_EQ(regelnDerGruppe(1998, "B"), V{});
    EXPECT_EQ(regelnDerGruppe(1999, "B"), (V{"B1", "B1", "B5", "B8", "B15", "B17", "B19", "B21"}));
    EXPECT_EQ(regelnDerGruppe(2001, "B"), (V{"B1", "B1", "B6", "B9", "B16", "B18", "B20", "B23"}));
    EXPECT_EQ(regelnDerGruppe(2004, "B"), (V{"B1", "B1", "B6", "B9", "B12", "B13"}));
    EXPECT_EQ(regelnDerGruppe(2006, "B"), (V{"B3", "B4", "B6", "B9", "B13", "B14"}));
    EXPECT_EQ(regelnDerGruppe(2009, "B"), (V{"B2", "B3", "B4", "B7", "B10", "B13", "B14"}));
    EXPECT_EQ(regelnDerGruppe(2001, "C"), V{});
    EXPECT_EQ(regelnDerGruppe(2006, "C"), V{"C4"});
    EXPECT_EQ(regelnDerGruppe(2008, "Bankverbindung"), V{});
    EXPECT_EQ(regelnDerGruppe(2009, "Bankverbindung").size(), 13u);
}

// Returns a reference into the given vector, which must therefore outlive the result; passing a
// temporary catalogue is fine only within one expression. If several entries share the number, the
// first one wins.
const KatalogEintrag& eintrag(const std::vector<KatalogEintrag>& katalog, long fehler) {
    for (const auto& e : katalog)
        if (e.fehler == fehler) return e;
    // Static, because a reference to it is returned. The test is already marked as failed, and the
    // caller's comparisons go on against empty values instead of reading a missing entry.
    static const KatalogEintrag keiner{};
    ADD_FAILURE() << "no entry for " << fehler;
    return keiner;
}

TEST(RegelKatalogTest, EintraegeMitJahrenFeldernUndText) {
    // Held in a variable because a21, zeile2, c1 and bank refer into it.
    const auto katalog = regelKatalog();
    // A rule with two error numbers has an entry for each, split by the years.
    const KatalogEintrag& a21 = eintrag(katalog, 30080);
    EXPECT_EQ(a21.regel, "A21");
    EXPECT_EQ(a21.vonJahr, 1999);
    EXPECT_EQ(a21.bisJahr, 2007);
    EXPECT_EQ(a21.felder, (std::vector<std::string>{"3001401", "3001501"}));
    // Takes over from 30080, which ends in 2007, so the two numbers of the rule neither overlap
    // nor leave a gap.
    EXPECT_EQ(eintrag(katalog, 30081).vonJahr, 2008);
    // Looked up by error number, since the rule name B1 is shared by several entries.
    const KatalogEintrag& zeile2 = eintrag(katalog, 30380);
    EXPECT_EQ(zeile2.regel, "B1");
    EXPECT_EQ(zeile2.felder, (std::vector<std::string>{"3008702", "3008802", "3008902"}));
    // "all" ends with the plug-in's years.
    EXPECT_EQ(eintrag(katalog, 30010).vonJahr, 1998);
    EXPECT_EQ(eintrag(katalog, 30010).bisJahr, 2009);
    // A content rule reads the exemption fields, its trigger fields and its list, each once.
    const KatalogEintrag& c1 = eintrag(katalog, 30443);
    // 79 fields in all; a field named in more than one of the three sources would raise this count
    // if it were not dropped the second time.
    EXPECT_EQ(c1.felder.size(), 6u + 73u);
    EXPECT_EQ(std::vector<std::string>(c1.felder.begin(), c1.felder.begin() + 3),
              (std::vector<std::string>{"3011101", "3011401", "3000601"}));
    const KatalogEintrag& bank = eintrag(katalog, 30613);
    EXPECT_EQ(bank.regel, "USt_Bankverbindungsdaten");
    EXPECT_EQ(bank.felder.front(), "3200901");
    EXPECT_TRUE(eintrag(katalog, 10150).felder.empty());

    for (const auto& e : katalog) {
        EXPECT_FALSE(e.text.empty()) << e.fehler;
        // The message texts are stored as Latin-1 and the catalogue holds UTF-8, so the expected
        // text is converted before comparing.
        EXPECT_EQ(e.text, tarvix_core::latin1NachUtf8(vemo::meldungsText(e.fehler))) << e.fehler;
    }
    // Ü is the single byte DC in Latin-1 and the pair C3 9C in UTF-8, so this fails if the
    // conversion is skipped on both sides.
    EXPECT_NE(eintrag(katalog, 10150).text.find("\xC3\x9C"), std::string::npos) << "Ü in UTF-8";
}

TEST(RegelKatalogTest, JsonMitDenSchluesselnJeEintrag) {
    const auto katalog = regelKatalog(2009);
    const auto json = tarvix_core::katalogJson(katalog);
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), katalog.size());
    const auto& erster = json.front();
    // The order of the keys is part of the check: ordered_json iterates in the order of insertion,
    // where the plain json type would sort them by name.
    std::vector<std::string> schluessel;
    for (auto it = erster.begin(); it != erster.end(); ++it) schluessel.push_back(it.key());
    EXPECT_EQ(schluessel, (std::vector<std::string>{"fehler", "regel", "gruppe", "jahre", "felder", "text"}));
    EXPECT_EQ(erster["fehler"], katalog.front().fehler);
    EXPECT_EQ(erster["jahre"], nlohmann::ordered_json::array({katalog.front().vonJahr, katalog.front().bisJahr}));
    // An empty catalogue has to give an empty array, whereas a default-constructed JSON value
    // would be null.
    EXPECT_TRUE(tarvix_core::katalogJson({}).is_array());
}

// The column of a line's text at a byte position, counted in characters.
std::size_t spalteBei(const std::string& zeile, std::size_t byte) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: in "Üb" the b is
    // at byte 2 but in column 1. A position of npos runs to the end of the line and gives its full
    // length.
    for (std::size_t i = 0; i < byte && i < zeile.size(); ++i)
        if ((static_cast<unsigned char>(zeile[i]) & 0xC0) != 0x80) ++n;
    return n;
}

TEST(RegelKatalogTest, TextEineZeileJeRegelAusgerichtet) {
    const auto katalog = regelKatalog();
    const std::string text = tarvix_core::katalogText(katalog);
    std::vector<std::string> zeilen;
    for (std::size_t a = 0, e; a < text.size(); a = e + 1) {
        e = text.find('\n', a);
        ASSERT_NE(e, std::string::npos) << "every line ends with a line feed";
        zeilen.push_back(text.substr(a, e - a));
    }
    ASSERT_EQ(zeilen.size(), katalog.size() + 1);
    const std::string& kopf = zeilen[0];
    EXPECT_EQ(kopf.rfind("Fehler", 0), 0u);
    // The heading sets the columns that the rows are measured against, so widths can change
    // without touching this test.
    const std::size_t textSpalte = spalteBei(kopf, kopf.find("Text"));
    const std::size_t felderSpalte = spalteBei(kopf, kopf.find("Felder"));
    for (std::size_t i = 0; i < katalog.size(); ++i) {
        const KatalogEintrag& e = katalog[i];
        const std::string& z = zeilen[i + 1];
        EXPECT_EQ(spalteBei(z, z.find(e.text)), textSpalte) << z;
        if (!e.felder.empty()) {
            // The search starts behind the text, because a message that itself contains the field
            // number would otherwise be found first and give the wrong column.
            const std::size_t felder = z.find(e.felder.front(), z.find(e.text) + e.text.size());
            EXPECT_EQ(spalteBei(z, felder), felderSpalte) << z;
        }
        // The last column must not be padded, which matters most for entries without fields, such
        // as 10150, whose line ends with the text.
        EXPECT_NE(z.back(), ' ') << z;
    }
    // The five digits stand under the six letters of "Fehler", which leaves one blank before them;
    // the blank after the rule name shows that it is filled up on the right.
    EXPECT_NE(text.find("\n 30601  USt_KNR_Eingabe "), std::string::npos) << "numbers to the right, rules to the left";
}

}  // namespace
