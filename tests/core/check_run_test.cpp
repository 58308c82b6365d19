/*
 * Checks how a finished FallErgebnis is written out, as an ordered JSON document and as a text
 * report, together with the key spelling and the field order. The function beispiel fills a result
 * by hand, without running a check, and both output tests start from a fresh one. Its texts are
 * ISO 8859-1 bytes, while the document has to contain UTF-8.
 */
#include <gtest/gtest.h>

#include "core/check_run.h"
#include "core/text_encoding.h"
#include "core/text_report.h"
#include "platform/vemoutil/message_texts.h"

namespace {

using tarvix_core::ergebnisDokument;
using tarvix_core::FallErgebnis;
using tarvix_core::feldSchluesselText;
using tarvix_core::feldVor;
using tarvix_core::textBericht;
using vemo::FeldAdresse;

// The short form stands for index 1 and running number 1 together; if either differs, both are
// written, index first. These are spellings that leseFeldSchluessel accepts, so keys from a result
// can be used in a case again.
TEST(CliAusgabe, FeldSchluesselKurzNurBeiIndexUndLfdNrEins) {
    const struct {
        FeldAdresse a;
        const char* text;
    } faelle[] = {
        {{"3006001", 1, 1}, "3006001"},
        {{"3006001", 2, 3}, "3006001/2/3"},
        {{"3006001", 1, 2}, "3006001/1/2"},
        {{"3006001", 2, 1}, "3006001/2/1"},
        {{"0100070", 10, 99999}, "0100070/10/99999"},
    };
    for (const auto& f : faelle) EXPECT_EQ(feldSchluesselText(f.a), f.text);
}

TEST(CliAusgabe, FelderNachKennungIndexUndLfdNrAlsZahlen) {
    // Listed in ascending order. Index 9 before 10 and running number 3 before 10 would come out
    // reversed if they were compared as text.
    const FeldAdresse reihe[] = {
        {"0100070", 1, 1}, {"3000901", 1, 1},  {"3000901", 1, 2},  {"3000901", 2, 1},
        {"3000901", 9, 3}, {"3000901", 9, 10}, {"3000901", 10, 1}, {"3006001", 1, 1},
    };
    for (std::size_t i = 0; i < std::size(reihe); ++i) {
        for (std::size_t j = 0; j < std::size(reihe); ++j) {
            // All 64 pairs are compared, in both directions and each address with itself. An
            // address must not come before itself, as a sort requires of its comparison.
            EXPECT_EQ(feldVor(reihe[i], reihe[j]), i < j)
                << feldSchluesselText(reihe[i]) << " vs " << feldSchluesselText(reihe[j]);
        }
    }
    // Kennungen of another length still compare as numbers.
    EXPECT_TRUE(feldVor({"999", 1, 1}, {"1000", 1, 1}));
    // As text, "1000" would come before "999".
    EXPECT_FALSE(feldVor({"1000", 1, 1}, {"999", 1, 1}));
}

// A result as the plug-in could leave it: two reports, fields in several forms, one write.
std::unique_ptr<FallErgebnis> beispiel() {
    auto e = std::make_unique<FallErgebnis>();
    e->ergebnis = 1;
    // The fields are set out of order, so the sorted output cannot come from the order of
    // insertion. Here the index stands before the running number: 10, 1 becomes "3000901/10/1".
    e->fall.setzeFeld("3000901", 10, 1, "zehn");
    e->fall.setzeFeld("3000901", 9, 2, "neun");
    e->fall.setzeFeld("3000901", 1, 1, "M\xFCller");
    e->fall.setzeFeld("0100070", 1, 1, "");
    e->fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer("2893081508152"), "I1", "I2",
                                                     vemo::Unterfallart(50), vemo::Veranlagungszeitraum(2007, "YYYY")));
    // Running number 3 before index 2, as the collector takes them.
    e->meldungen.meldeFehlerListe(vemo::RegelInfo(1), vemo::FehlerInfo(10150),
                                  vemo::FeldSchluesselListe("3006001;3009201"), 0, 3, 2, "");
    // The other kind of message: a rule given by name, a number without a message text, and
    // question marks with -1 in place of a field and its position.
    e->meldungen.meldeFehler(vemo::RegelInfo(vemo::VemoString("USt_IBAN_Formal")), vemo::FehlerInfo(999999), 0,
                             "???????", -1, -1, "");
    e->konfiguration.push_back({"zq.ini", "ZQINTERN.Ordnungsbegriff", "\xC4"});
    return e;
}

TEST(CliAusgabe, DokumentMitSchluesselfolgeUndTexten) {
    const auto e = beispiel();
    const nlohmann::ordered_json d = ergebnisDokument(*e);
    std::vector<std::string> schluessel;
    // The keys are collected in a vector because their order is part of the format, not just their
    // presence.
    for (const auto& [k, v] : d.items()) schluessel.push_back(k);
    EXPECT_EQ(schluessel,
              (std::vector<std::string>{"ergebnis", "meldungen", "felder", "fallkennung", "konfiguration"}));
    EXPECT_EQ(d["ergebnis"], 1);

    ASSERT_EQ(d["meldungen"].size(), 2u);
    const auto& m = d["meldungen"][0];
    std::vector<std::string> meldungsSchluessel;
    for (const auto& [k, v] : m.items()) meldungsSchluessel.push_back(k);
    EXPECT_EQ(meldungsSchluessel, (std::vector<std::string>{"fehler", "regel", "felder", "index", "lfdNr", "text"}));
    EXPECT_EQ(m["fehler"], 10150);
    EXPECT_EQ(m["regel"], "1");
    // The list separated by semicolons becomes an array with one entry for each field.
    EXPECT_EQ(m["felder"], nlohmann::ordered_json({"3006001", "3009201"}));
    EXPECT_EQ(m["index"], 2);
    EXPECT_EQ(m["lfdNr"], 3);
    EXPECT_FALSE(m["text"].get<std::string>().empty());
    EXPECT_EQ(m["text"], tarvix_core::latin1NachUtf8(vemo::meldungsText(10150))) << "the host's text as UTF-8";
    const auto& m2 = d["meldungen"][1];
    EXPECT_EQ(m2["regel"], "USt_IBAN_Formal");
    EXPECT_EQ(m2["felder"], nlohmann::ordered_json({"???????"}));
    EXPECT_EQ(m2["index"], -1);
    EXPECT_EQ(m2["lfdNr"], -1);
    EXPECT_EQ(m2["text"], "") << "no text for an unknown number";

    // Pairs keep the order visible: index 9 comes before 10, and the field with the empty text is
    // still listed. The single byte FC has become the two bytes C3 BC.
    std::vector<std::pair<std::string, std::string>> felder;
    for (const auto& [k, v] : d["felder"].items()) felder.emplace_back(k, v.get<std::string>());
    EXPECT_EQ(felder,
              (std::vector<std::pair<std::string, std::string>>{
                  {"0100070", ""}, {"3000901", "M\xC3\xBCller"}, {"3000901/9/2", "neun"}, {"3000901/10/1", "zehn"}}));

    EXPECT_EQ(d["fallkennung"].dump(), R"({"steuernummer":"2893081508152","idNr1":"I1","idNr2":"I2"})");
    EXPECT_EQ(d["konfiguration"].dump(),
              "[{\"datei\":\"zq.ini\",\"schluessel\":\"ZQINTERN.Ordnungsbegriff\",\"wert\":\"\xC3\x84\"}]");

    // With a line number, "zeile" is put in front and is the only key added.
    const nlohmann::ordered_json z = ergebnisDokument(*e, 7);
    EXPECT_EQ(z.begin().key(), "zeile");
    EXPECT_EQ(z["zeile"], 7);
    EXPECT_EQ(z.size(), d.size() + 1);
}

TEST(CliAusgabe, TextberichtMitZusammenfassung) {
    const auto e = beispiel();
    const std::string text = textBericht(*e);
    // The pattern ends before the message text, so it does not depend on the wording. It also
    // shows that the rule, here only a number, is not named between the fields and the text.
    EXPECT_NE(text.find("Fehler 10150 bei 3006001, 3009201 (Index 2, lfdNr 3): "), std::string::npos) << text;
    // The question marks are not printed: the message is said to concern the whole declaration,
    // and its rule appears by name.
    EXPECT_NE(text.find("Fehler 999999 (betrifft die ganze Erklärung) [Regel USt_IBAN_Formal]: (kein Meldungstext)"),
              std::string::npos)
        << text;
    // Taken from the last "Ergebnis" to the end, so nothing may follow the summary line.
    EXPECT_EQ(text.substr(text.rfind("Ergebnis")), "Ergebnis: fehlerhaft (2 Meldungen)\n");

    // An untouched result counts as free of errors, and its report is the summary line alone.
    FallErgebnis ok;
    EXPECT_EQ(textBericht(ok), "Ergebnis: fehlerfrei\n");
    FallErgebnis eine;
    eine.ergebnis = 1;
    eine.meldungen.meldeFehler(vemo::RegelInfo(1), vemo::FehlerInfo(5), 0, "???????", -1, -1, "");
    const std::string t = textBericht(eine);
    // A single message takes the singular form.
    EXPECT_EQ(t.substr(t.rfind("Ergebnis")), "Ergebnis: fehlerhaft (1 Meldung)\n");
    // One line for the message and one for the summary make two line ends.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 2);
}

}  // namespace
