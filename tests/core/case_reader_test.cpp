/*
 * Turns JSON case texts into Falldaten with the strict reader and checks what comes out: a refusal
 * with a telling message, or a case with the expected values and defaults. Most tests go through
 * lies, which chains leseJson and leseFall. Each refused text is also given to vergleicheLeser, so
 * that the fast reader has to agree with the strict one. The parsers for field keys and points in
 * time are called directly as well, and the last test carries a case through baueFall into a
 * SpeicherSteuerFall and queries it there.
 */
#include <gtest/gtest.h>

#include "core/case_reader.h"
#include "core/json_reader.h"
#include "fuzz/fuzz_targets.h"

namespace {

using tarvix_core::EingabeFehler;
using tarvix_core::Falldaten;
using tarvix_core::leseFall;
using tarvix_core::leseJson;

// An exception from either stage passes straight through, so callers see a refusal as a throw and
// never as a half-filled case.
Falldaten lies(const std::string& text) { return leseFall(leseJson(text)); }

// A minimal case with one more key-value text spliced in.
std::string fall(const std::string& mehr) {
    // The opening literal leaves the object unclosed, and the comma is added only if there is
    // something to splice in. The argument therefore brings neither a leading comma nor a closing
    // brace: "kanal": 1 gives {"unterfallart": 50, "zeitraum": 2007, "kanal": 1}.
    return R"({"unterfallart": 50, "zeitraum": 2007)" + (mehr.empty() ? std::string() : ", " + mehr) + "}";
}

// One row of the refusal table. The text is a std::string because many rows build it at run time
// with fall, while the other two members point to literals.
struct AblehnFall {
    // Becomes the suffix of the test's name, so it must be unique in the table and consist of
    // characters GoogleTest allows there.
    const char* name;
    std::string text;
    const char* meldungsteil;  // the message must name this
};

class CliFallAblehnungTest : public ::testing::TestWithParam<AblehnFall> {};

// Runs once for each row. Only EingabeFehler is caught; an exception of another type leaves the
// body and is reported by GoogleTest as a failure.
TEST_P(CliFallAblehnungTest, WirdMitKlarerMeldungAbgelehnt) {
    const AblehnFall& f = GetParam();
    try {
        lies(f.text);
        // Reached only if the reader accepted the text. The failure is not fatal, so the
        // comparison of the two readers below still runs.
        ADD_FAILURE() << "accepted: " << f.text;
    } catch (const EingabeFehler& e) {
        // Only a part of the message is compared, so the wording around it may change as long as
        // the key, limit or reason stays in it.
        EXPECT_NE(std::string(e.what()).find(f.meldungsteil), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
    }
    // An empty result means that both readers agree; otherwise the text describes the difference
    // and appears in the failure output.
    EXPECT_EQ(tarvix_fuzz::vergleicheLeser(f.text), "") << "the fast reader refuses with the same words";
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, CliFallAblehnungTest,
    ::testing::Values(
        AblehnFall{"KeinObjekt", "[1]", "must be a JSON object"},
        AblehnFall{"OhneUnterfallart", R"({"zeitraum": 2007})", "\"unterfallart\" is missing"},
        AblehnFall{"OhneZeitraum", R"({"unterfallart": 50})", "\"zeitraum\" is missing"},
        AblehnFall{"UnbekannterSchluessel", fall(R"("kopfnummer": "00000")"), "did you mean \"kopfNummer\""},
        AblehnFall{"GanzFremderSchluessel", fall(R"("xyzxyzxyz": 1)"), "unknown key \"xyzxyzxyz\""},
        AblehnFall{"TextAlsZahl", fall(R"("kanal": 1)"), "\"kanal\" must be a string"},
        AblehnFall{"TextNull", fall(R"("kopfTextA": null)"), "\"kopfTextA\" must be a string, not null"},
        AblehnFall{"BufaAlsText", fall(R"("bufaNummer": "2893")"), "\"bufaNummer\" must be an integer"},
        AblehnFall{"BufaMitBruch", fall(R"("bufaNummer": 2893.0)"), "\"bufaNummer\" must be an integer"},
        AblehnFall{"BufaNegativ", fall(R"("bufaNummer": -1)"), "outside 0 to 9999"},
        AblehnFall{"BufaFuenfstellig", fall(R"("bufaNummer": 10000)"), "outside 0 to 9999"},
        AblehnFall{"UnterfallartBool", R"({"unterfallart": true, "zeitraum": 2007})", "an integer or a string"},
        AblehnFall{"UnterfallartUeber32Bit", R"({"unterfallart": 2147483648, "zeitraum": 2007})", "32-bit"},
        AblehnFall{"UnterfallartUnter32Bit", R"({"unterfallart": -2147483649, "zeitraum": 2007})", "32-bit"},
        AblehnFall{"UnterfallartLangerText", R"({"unterfallart": "500", "zeitraum": 2007})", "more than 2"},
        AblehnFall{"UnterfallartDreiZiffern", R"({"unterfallart": 100, "zeitraum": 2007})", "more than 2"},
        AblehnFall{"ZeitraumLeer", R"({"unterfallart": 50, "zeitraum": ""})", "empty"},
        AblehnFall{"ZeitraumMitLeerzeichen", R"({"unterfallart": 50, "zeitraum": " 2007"})", "digits 0-9"},
        AblehnFall{"ZeitraumMitVorzeichen", R"({"unterfallart": 50, "zeitraum": "+7"})", "digits 0-9"},
        AblehnFall{"ZeitraumZuGross", R"({"unterfallart": 50, "zeitraum": "99999999999999999999"})", "out of range"},
        AblehnFall{"ZeitraumBruch", R"({"unterfallart": 50, "zeitraum": 2007.5})", "integer or a string of digits"},
        AblehnFall{"ZeitraumtextFuenfZeichen", R"({"unterfallart": 50, "zeitraum": 20070})", "more than 4"},
        AblehnFall{"ZeitraumtextMitMonat", R"({"unterfallart": 50, "zeitraum": 200712, "zeitraumFormat": "YYYYMM"})",
                   "more than 4"},
        AblehnFall{"SteuernummerVierzehn", fall(R"("steuernummer": "12345678901234")"), "\"steuernummer\""},
        AblehnFall{"IdNr1Zwoelf", fall(R"("idNr1": "123456789012")"), "at most 11"},
        AblehnFall{"IdNr2Zwoelf", fall(R"("idNr2": "123456789012")"), "\"idNr2\""},
        AblehnFall{"KennungsArtZwei", fall(R"("kennungsArt": "SO")"), "at most 1"},
        AblehnFall{"ZusatzCodeDrei", fall(R"("zusatzCode": "001")"), "at most 2"},
        AblehnFall{"KopfNummerSechs", fall(R"("kopfNummer": "000200")"), "at most 5"},
        AblehnFall{"PruefKontextZehn", fall(R"("idPruefKontext": "0123456789")"), "at most 9"},
        AblehnFall{"UmlautZaehltAlsEinZeichen", fall(R"("steuernummer": "1234567890\u00e4\u00f6\u00fc\u00df")"),
                   "14 characters"},
        AblehnFall{"NichtLatin1", fall(R"("kopfTextA": "5 \u20ac")"), "U+20AC"},
        AblehnFall{"NullzeichenKopf", fall(R"("langText": "a\u0000b")"), "U+0000"},
        AblehnFall{"NullzeichenFeld", fall(R"("felder": {"3006001": "5\u0000"})"), "U+0000"},
        AblehnFall{"NullzeichenVordruck", fall(R"("vordrucke": ["USt2A\u0000"])"), "U+0000"},
        AblehnFall{"NullzeichenUnterfallart", R"({"unterfallart": "5\u0000", "zeitraum": 2007})", "U+0000"},
        AblehnFall{"LieferantDrei", fall(R"("datenLieferant": ["a", "b", "c"])"), "exactly 4"},
        AblehnFall{"LieferantZahl", fall(R"("datenLieferant": ["a", "b", "c", 4])"), "\"datenLieferant\"[3]"},
        AblehnFall{"VordruckeKeinArray", fall(R"("vordrucke": "USt2A")"), "an array of strings"},
        AblehnFall{"FelderKeinObjekt", fall(R"("felder": [])"), "\"felder\" must be an object"},
        AblehnFall{"FeldwertZahl", fall(R"("felder": {"3006001": 500})"), "\"felder\".\"3006001\" must be a string"},
        AblehnFall{"FeldSechsZiffern", fall(R"("felder": {"300600": "1"})"), "bad field key \"300600\""},
        AblehnFall{"FeldAchtZiffern", fall(R"("felder": {"30060011": "1"})"), "bad field key"},
        AblehnFall{"FeldIndexNull", fall(R"("felder": {"3006001/0/1": "1"})"), "bad field key"},
        AblehnFall{"FeldIndexHundert", fall(R"("felder": {"3006001/100/1": "1"})"), "bad field key"},
        AblehnFall{"FeldLfdNrZuGross", fall(R"("felder": {"3006001/1/100000": "1"})"), "bad field key"},
        AblehnFall{"FeldNurIndex", fall(R"("felder": {"3006001/2": "1"})"), "bad field key"},
        AblehnFall{"FeldVierTeile", fall(R"("felder": {"3006001/2/3/4": "1"})"), "bad field key"},
        AblehnFall{"FeldLeererTeil", fall(R"("felder": {"3006001//3": "1"})"), "bad field key"},
        AblehnFall{"FeldVorzeichen", fall(R"("felder": {"3006001/+2/3": "1"})"), "bad field key"},
        AblehnFall{"FeldBuchstabe", fall(R"("felder": {"300600A": "1"})"), "bad field key"},
        AblehnFall{"ZweiSchluesselEinFeld", fall(R"("felder": {"3006001": "1", "3006001/01/00001": "2"})"),
                   "name the same field"},
        AblehnFall{"ZweiSchreibweisenMitIndex", fall(R"("felder": {"3006001/2/3": "1", "3006001/002/03": "2"})"),
                   "\"3006001/002/03\" and \"3006001/2/3\""},
        AblehnFall{"ZeitpunktZahl", fall(R"("zeitpunktA": 20070101)"), "\"zeitpunktA\" must be a string"},
        AblehnFall{"ZeitpunktKeinSchaltjahr", fall(R"("zeitpunktB": "2007-02-29T10:00:00")"), "real date"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the two mandatory keys are given, so every other value checked here is a default. A changed
// default would alter each case that leaves its key out.
TEST(CliFall, VorgabenEinesLeerenFalls) {
    const Falldaten d = lies(R"({"unterfallart": 50, "zeitraum": 2007})");
    EXPECT_EQ(d.kopf.kennungsArt, "S");
    EXPECT_EQ(d.kopf.kopfNummer, "00000");
    EXPECT_EQ(d.kopf.zusatzCode, "01");
    EXPECT_EQ(d.kopf.bufaNummer, 0);
    EXPECT_EQ(d.kopf.kanal, "");
    // A time that was not given stays without a value and is not replaced by a zero date.
    EXPECT_FALSE(d.kopf.zeitpunktA.has_value());
    EXPECT_FALSE(d.kopf.zeitpunktB.has_value());
    EXPECT_EQ(d.steuernummer, "");
    EXPECT_TRUE(d.felder.empty());
    EXPECT_TRUE(d.vordrucke.empty());
    EXPECT_EQ(d.zeitraum.getJahr(), 2007);
    EXPECT_EQ(d.zeitraum.getText(), "2007");
    EXPECT_EQ(d.unterfallart, vemo::Unterfallart(50));
}

// The counterpart to the refusal table: each limited value has the greatest length or number still
// accepted. The steuernummer has 13 characters here and 14 there, bufaNummer is 9999 here and
// 10000 there.
TEST(CliFall, GrenzwerteSindErlaubt) {
    // The raw string ends inside the opened langText value; the 5000 letters and the closing quote
    // are appended, and fall adds the brace.
    const Falldaten d = lies(fall(R"("steuernummer": "1234567890123", "idNr1": "12345678901", "idNr2": "12345678901",
        "kennungsArt": "O", "zusatzCode": "99", "kopfNummer": "00200", "idPruefKontext": "123456789",
        "bufaNummer": 9999, "langText": ")" +
                                  std::string(5000, 'x') + "\""));
    EXPECT_EQ(d.steuernummer.size(), 13u);
    EXPECT_EQ(d.kopf.bufaNummer, 9999);
    EXPECT_EQ(d.kopf.langText.size(), 5000u) << "free texts stay whole";
}

// The format may stand before or after the period it describes. Both orders of "YY" and 8 must
// give 2008, so the value cannot be interpreted for good before the format is known.
TEST(CliFall, ZeitraumFolgtSeinemFormatInJederSchluesselfolge) {
    // Without a format, 7 becomes the year 2007 and "0099" becomes 1999 with the text "99", its
    // leading zeros dropped. A format that does not fit, or a negative number, is no refusal: the
    // case is read, the period is marked invalid and its text is kept.
    const struct {
        const char* name;
        const char* text;
        int jahr;
        bool ungueltig;
        const char* zeitraumText;
    } faelle[] = {
        {"EinstelligBleibtText", R"({"unterfallart": 50, "zeitraum": 7})", 2007, false, "7"},
        {"TextMitFuehrendenNullen", R"({"unterfallart": 50, "zeitraum": "0099"})", 1999, false, "99"},
        {"FormatNachZeitraum", R"({"zeitraum": 8, "unterfallart": 50, "zeitraumFormat": "YY"})", 2008, false, "8"},
        {"FormatVorZeitraum", R"({"zeitraumFormat": "YY", "unterfallart": 50, "zeitraum": 8})", 2008, false, "8"},
        {"UnpassendesFormat", R"({"unterfallart": 50, "zeitraum": 2007, "zeitraumFormat": "YYXY"})", 0, true, "2007"},
        {"NegativeZahl", R"({"unterfallart": 50, "zeitraum": -7})", 0, true, "-7"},
    };
    for (const auto& f : faelle) {
        const Falldaten d = lies(f.text);
        EXPECT_EQ(d.zeitraum.isUngueltig(), f.ungueltig) << f.name;
        // The invalid rows carry 0 only as a filler, so their year is not compared.
        if (!f.ungueltig) {
            EXPECT_EQ(d.zeitraum.getJahr(), f.jahr) << f.name;
        }
        EXPECT_EQ(d.zeitraum.getText(), f.zeitraumText) << f.name;
    }
}

// Text that is not a number is accepted and shows as kNichtNumerisch. The sign counts towards the
// limit of two characters, which "-5" just meets.
TEST(CliFall, UnterfallartAusZahlOderText) {
    EXPECT_EQ(lies(R"({"unterfallart": "50", "zeitraum": 2007})").unterfallart.getNummer(), 50);
    EXPECT_EQ(lies(R"({"unterfallart": "ab", "zeitraum": 2007})").unterfallart.getNummer(),
              vemo::Unterfallart::kNichtNumerisch);
    EXPECT_EQ(lies(R"({"unterfallart": -5, "zeitraum": 2007})").unterfallart.getText(), "-5");
}

// A key is either seven digits alone, meaning index 1 and running number 1, or has both further
// parts. Leading zeros are allowed, so "3006001/02/00003" is index 2, running number 3. The
// highest accepted pair is 99 and 99999; zero, a sign, a blank, a missing part or a number too
// long for 64 bits is refused.
TEST(CliFall, FeldSchluessel) {
    const struct {
        const char* text;
        bool ok;
        const char* kennung;
        long index, lfdNr;
    } faelle[] = {
        {"3006001", true, "3006001", 1, 1},
        {"3006001/2/3", true, "3006001", 2, 3},
        {"3006001/02/00003", true, "3006001", 2, 3},
        {"0100070/99/99999", true, "0100070", 99, 99999},
        {"3006001/0002/3", true, "3006001", 2, 3},
        {"3006001/1/1", true, "3006001", 1, 1},
        {"3006001/", false, "", 0, 0},
        {"3006001/2/", false, "", 0, 0},
        {"3006001/2/0", false, "", 0, 0},
        {"3006001/99/100000", false, "", 0, 0},
        {"3006001 ", false, "", 0, 0},
        {"", false, "", 0, 0},
        {"3006001/2/3 ", false, "", 0, 0},
        {"3006001/2/-3", false, "", 0, 0},
        {"3006001/2/99999999999999999999999", false, "", 0, 0},
    };
    for (const auto& f : faelle) {
        // Filled with values that no row expects, so a parser that reports success without writing
        // all three members is noticed.
        vemo::FeldAdresse a{"vorher", 7, 8};
        ASSERT_EQ(tarvix_core::leseFeldSchluessel(f.text, a), f.ok) << f.text;
        // After a refusal the content of the address is left unchecked, so callers cannot rely on
        // it.
        if (!f.ok) continue;
        EXPECT_EQ(a.feldkennung, f.kennung) << f.text;
        EXPECT_EQ(a.index, f.index) << f.text;
        EXPECT_EQ(a.lfdNr, f.lfdNr) << f.text;
    }
}

// The form is fixed at 19 characters, without a zone and with a T in the middle. Dates follow the
// Gregorian leap rule: 2000 is divisible by 400 and has a 29 February, 1900 is divisible only by
// 100 and has none. Hour 24, second 60 and year 0 are refused.
TEST(CliFall, Zeitpunkte) {
    const struct {
        const char* text;
        bool ok;
    } faelle[] = {
        {"2007-03-15T09:30:00", true},   {"2000-02-29T00:00:00", true},  {"2004-02-29T23:59:59", true},
        {"1900-02-29T00:00:00", false},  {"2007-02-29T00:00:00", false}, {"2007-04-31T00:00:00", false},
        {"2007-12-31T24:00:00", false},  {"2007-12-31T23:60:00", false}, {"2007-12-31T23:59:60", false},
        {"2007-13-01T00:00:00", false},  {"2007-00-01T00:00:00", false}, {"2007-01-00T00:00:00", false},
        {"0000-01-01T00:00:00", false},  {"2007-1-01T00:00:00", false},  {"2007-01-01 00:00:00", false},
        {"2007-01-01T00:00:00Z", false}, {"2007-01-01", false},          {"", false},
    };
    for (const auto& f : faelle) {
        vemo::Zeitpunkt z{};
        EXPECT_EQ(tarvix_core::leseZeitpunkt(f.text, z), f.ok) << f.text;
    }
    vemo::Zeitpunkt z{};
    // The six parts all differ, so two swapped members would show. The assertion stops the test
    // before members of a refused time are read.
    ASSERT_TRUE(tarvix_core::leseZeitpunkt("2008-02-29T17:05:09", z));
    EXPECT_EQ(z.jahr, 2008);
    EXPECT_EQ(z.monat, 2);
    EXPECT_EQ(z.tag, 29);
    EXPECT_EQ(z.stunde, 17);
    EXPECT_EQ(z.minute, 5);
    EXPECT_EQ(z.sekunde, 9);
}

// The case the plug-in sees answers with exactly what the file said, through the host interface.
TEST(CliFall, GebauterFallAntwortetUeberDieHostSchnittstelle) {
    // Nearly every text value is different, so a getter wired to the wrong member gives a visibly
    // wrong answer.
    const Falldaten d = lies(R"({"unterfallart": 50, "zeitraum": 2008, "kennungsArt": "O", "steuernummer": "123",
        "idNr1": "11", "idNr2": "22", "bufaNummer": 2893, "kopfNummer": "00200", "kanal": "PK",
        "zusatzCode": "04", "idPruefKontext": "K", "kopfTextA": "A", "kopfTextB": "B", "kopfTextC": "C",
        "kopfTextD": "D", "kopfTextE": "Gr\u00fc\u00dfe", "langText": "L",
        "datenLieferant": ["d1", "d2", "d3", "d4"], "zeitpunktA": "2009-01-02T03:04:05", "zeitpunktB": null,
        "vordrucke": ["ESt1A"],
        "felder": {"3006001/2/3": "23", "3006001": "", "3009201/3/2": "32"}})");
    vemo::SpeicherSteuerFall f;
    tarvix_core::baueFall(d, f);
    EXPECT_EQ(f.getKennungsArt(), "O");
    EXPECT_EQ(f.getBufaNummer(), 2893);
    EXPECT_EQ(f.getKopfNummer(), "00200");
    EXPECT_EQ(f.getKanal(), "PK");
    EXPECT_EQ(f.getZusatzCode(), "04");
    EXPECT_EQ(f.getIdPruefKontext(), "K");
    // Joined in order, the four texts also reveal two that were exchanged.
    EXPECT_EQ(f.getKopfTextA() + f.getKopfTextB() + f.getKopfTextC() + f.getKopfTextD(), "ABCD");
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break, the letter e would become part of \xDF.
    EXPECT_EQ(f.getKopfTextE(),
              "Gr\xFC\xDF"
              "e")
        << "ISO 8859-1 bytes";
    EXPECT_EQ(f.getLangText(), "L");
    // The entries are counted from 1, so 1 and 4 are the first and the last of the four.
    EXPECT_EQ(f.getDatenLieferant().getText(1), "d1");
    EXPECT_EQ(f.getDatenLieferant().getText(4), "d4");
    EXPECT_EQ(f.getUnterfallart(), vemo::Unterfallart(50));
    vemo::VemoDate* datum = nullptr;
    // On success the getter hands over a date object that the caller has to delete. The assertion
    // keeps the lines below from using the pointer when there is none.
    ASSERT_TRUE(f.getZeitpunktA(datum));
    EXPECT_EQ(datum->getFormatted("%Y%m%d%H%M%S"), "20090102030405");
    delete datum;
    // A null in the file counts as a time not given, so the getter reports false.
    EXPECT_FALSE(f.getZeitpunktB(datum));
    EXPECT_TRUE(f.hatVordruck(vemo::VordruckId("ESt1A"), 0));
    EXPECT_FALSE(f.hatVordruck(vemo::VordruckId("USt2A"), 0));
    EXPECT_EQ(f.getFallkennung().getSteuerNummer(), "123");
    EXPECT_EQ(f.getFallkennung().getIdNr1(), "11");
    EXPECT_EQ(f.getFallkennung().getIdNr2(), "22");
    EXPECT_EQ(f.getFallkennung().getVeranlagungszeitraum().getText(), "2008");
    // Index 2, running number 3: the host takes the running number before the index.
    bool gefunden = false;
    EXPECT_EQ(f.getFeldWert(gefunden, "3006001", 3, 2), "23");
    EXPECT_TRUE(f.istFeldGesetzt(0, "3006001", 3, 2));
    // The same two numbers exchanged must find nothing, which proves that index and running number
    // are not mixed up on the way.
    EXPECT_FALSE(f.istFeldGesetzt(0, "3006001", 2, 3));
    // The key "3009201/3/2" has index 3 and running number 2, hence 2 before 3 in this call.
    EXPECT_EQ(f.getFeldWert(gefunden, "3009201", 2, 3), "32");
    EXPECT_TRUE(f.istFeldGesetzt(0, "3006001", 1, 1)) << "a field with the empty text is set";
    EXPECT_FALSE(f.existiertFeld("3006002", 1, 1));
    // The field with the empty text counts as an entry too.
    EXPECT_EQ(f.felder().size(), 3u);
}

}  // namespace
