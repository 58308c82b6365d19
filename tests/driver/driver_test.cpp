/*
 * Runs the validation service from end to end on a case without errors and on variations of it.
 * The fixture registers an INI configuration as the configuration service, so a test can preset
 * keys and afterwards read which values the run wrote. A run is judged by its return code, the
 * messages, the dialog counters and the log lines captured from stderr. Configuration service,
 * dialog counters and loggers are shared beyond a single test, which is why SetUp and TearDown put
 * them into a known state.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "driver/dump.h"
#include "driver/validation_service.h"
#include "host/vemoutil.h"
#include "platform/vemoutil/ini_config.h"
#include "support/test_case.h"

namespace {

using testhilfe::TestFall;

// A 2009 return with tax number that passes every check.
void fehlerfrei(TestFall& f) {
    f.fall.setzeFallkennungDirekt(
        vemo::Fallkennung(vemo::SteuerNummer("2893081508152"), "", "", vemo::Unterfallart(50), f.zeitraum));
    f.feld("3011101", "0").feld("3011401", "0").feld("3002601", "1");
}

class TreiberTest : public ::testing::Test {
protected:
    void SetUp() override {
        vemo::service::UtilServiceFactory::setKonfigurationsService(&konfig);
        vemo::dialogZaehlerZuruecksetzen();
    }
    void TearDown() override {
        // konfig is a member of the fixture and is destroyed with it, so the factory must let go
        // of its address here. A logger left active would also add its lines to the output of
        // later tests.
        vemo::service::UtilServiceFactory::setKonfigurationsService(nullptr);
        vemo::Logger::alleEntfernen();
    }
    int pruefe(TestFall& f) {
        return dienst.validate(f.fall, vemo::Unterfallart(50), f.zeitraum, f.ergebnis, nullptr, nullptr);
    }
    // The lines of one logger, without its name prefix.
    static std::vector<std::string> zeilen(const std::string& ausgabe, const std::string& logger) {
        std::vector<std::string> z;
        std::istringstream ein(ausgabe);
        std::string zeile;
        // The closing bracket and blank belong to the prefix: with them "tarvix.Tarvix" does not
        // also pick up the lines of "tarvix.TarvixValidierungsService". The search from position 0
        // accepts the prefix at the start of a line and nowhere else.
        const std::string prefix = "[" + logger + "] ";
        while (std::getline(ein, zeile))
            if (zeile.rfind(prefix, 0) == 0) z.push_back(zeile.substr(prefix.size()));
        return z;
    }

    vemo::IniKonfiguration konfig;
    tarvix::TarvixValidierungsService dienst;
};

TEST_F(TreiberTest, FehlerfreierFallMitSteuernummer) {
    TestFall f;
    fehlerfrei(f);
    EXPECT_EQ(pruefe(f), 0);
    EXPECT_TRUE(f.meldungen().empty());
    // A run without errors still writes one INI value, and that value is empty. A logical error
    // leads to the same single write, a header error to none.
    ASSERT_EQ(konfig.schreibvorgaenge().size(), 1u);
    EXPECT_EQ(konfig.schreibvorgaenge()[0].datei, "zq.ini");
    EXPECT_EQ(konfig.schreibvorgaenge()[0].schluessel, "ZQINTERN.Ordnungsbegriff");
    EXPECT_EQ(konfig.schreibvorgaenge()[0].wert, "");
}

TEST_F(TreiberTest, DialogNurBeiGenauNull) {
    struct Fall {
        const char* wert;  // nullptr: key absent
        bool dialog;
    };
    // The key is compared as text, not as a number: " 0" and "00" are both zero as numbers, yet
    // they suppress the dialog, and so does an empty value. An absent key acts like "0".
    for (const Fall& fall : {Fall{nullptr, true}, Fall{"0", true}, Fall{"1", false}, Fall{" 0", false},
                             Fall{"00", false}, Fall{"", false}}) {
        SCOPED_TRACE(fall.wert != nullptr ? fall.wert : "(absent)");
        vemo::IniKonfiguration k;
        if (fall.wert != nullptr) k.writeValue("zq.ini", "MESSAGEBOX.No_Messageboxes", fall.wert);
        // Takes the place of the fixture's konfig. k lives for one pass, so it has to be
        // registered anew before pruefe. The counters are reset per pass as well, or the second
        // dialog shown would be counted on top of the first.
        vemo::service::UtilServiceFactory::setKonfigurationsService(&k);
        vemo::dialogZaehlerZuruecksetzen();
        TestFall f;
        fehlerfrei(f);
        EXPECT_EQ(pruefe(f), 0);
        const vemo::DialogZaehler& z = vemo::dialogZaehler();
        EXPECT_EQ(z.init, fall.dialog ? 1 : 0);
        EXPECT_EQ(z.update, fall.dialog ? 4 : 0);
        EXPECT_EQ(z.close, fall.dialog ? 1 : 0);
        if (fall.dialog) {
            EXPECT_EQ(z.letzterWert, 80);
        }
    }
}

TEST_F(TreiberTest, FehlgeschlageneKopfpruefungSchreibtNichts) {
    TestFall f;
    fehlerfrei(f);
    // This one value makes the header check fail with 10150. The dialog has been opened by then
    // and must still be closed, but there is no update, and neither the case nor the configuration
    // receives a value.
    f.fall.kopf().kanal = "FAX";
    EXPECT_EQ(pruefe(f), 1);
    EXPECT_EQ(f.fehlernummern(), std::vector<long>{10150});
    EXPECT_TRUE(f.fall.schreibvorgaenge().empty());
    EXPECT_TRUE(konfig.schreibvorgaenge().empty());
    const vemo::DialogZaehler& z = vemo::dialogZaehler();
    EXPECT_EQ(z.init, 1);
    EXPECT_EQ(z.update, 0);
    EXPECT_EQ(z.close, 1);
}

TEST_F(TreiberTest, LogischerFehlerLeertOrdnungsbegriffUndSchreibtInterneWerte) {
    TestFall f;
    fehlerfrei(f);
    f.fall.kopf().kennungsArt = "O";
    f.fall.kopf().bufaNummer = 2893;
    f.feld("3000901", "Name").feld("3001101", "Str").feld("3001201", "12345 Ort");
    f.feld("3006001", "5.00");  // its copy field 3009201 is missing
    EXPECT_EQ(pruefe(f), 1);
    EXPECT_FALSE(f.meldungen().empty());
    ASSERT_EQ(konfig.schreibvorgaenge().size(), 1u);
    EXPECT_EQ(konfig.schreibvorgaenge()[0].wert, "");
    // Unlike after a header error, the internal values are still set: 0100070 is in the case
    // although the run returned 1.
    EXPECT_EQ(f.fall.felder().count(vemo::FeldAdresse{"0100070", 1, 1}), 1u);
}

TEST_F(TreiberTest, ProtokollzeilenInIhrerReihenfolge) {
    vemo::Logger::aktiviere("tarvix.Tarvix", false);
    TestFall f;
    fehlerfrei(f);
    ::testing::internal::CaptureStderr();
    pruefe(f);
    const std::string aus = ::testing::internal::GetCapturedStderr();
    // Text and order must match exactly, down to the two blanks after "beendet" in the last line.
    // The lines with umlauts are cut into two literals because "f" is a hex digit: joined up,
    // \xBCf would be read as one escape.
    const std::vector<std::string> erwartet = {
        "Plausi USt: Check Vorsatz",
        "Plausi UST: Initialisiere Dialog",
        "Plausi UST: Initialisiere Dialog beendet",
        "Plausi UST: Transformiere VemoErklSteuerFall in DBEndsV",
        "Plausi UST: Transformierung beendet",
        "Plausi Jahressteuern: Grundangaben wurden geprueft",
        "Plausi Jahressteuern: Pruefung auf formale Plausibilitaet",
        "Plausi Jahressteuern: Pruefung auf formale Plausibilitaet: Fehlerfrei beendet.",
        "Plausi Jahressteuern: Pruefung auf logische Plausibilitaet",
        "Plausi Jahressteuern: Start: -- Logische Plausibilit\xC3\xA4tspr\xC3\xBC"
        "fung --",
        "Plausi Jahressteuern: Ende: -- Logische Plausibilit\xC3\xA4tspr\xC3\xBC"
        "fung --",
        "Plausi Jahressteuern: Setzen von internen Werten",
        "Plausi UST: Plausibilitaetspruefung beendet  - Fehler koennen ausgewertet werden",
    };
    EXPECT_EQ(zeilen(aus, "tarvix.Tarvix"), erwartet);
}

TEST_F(TreiberTest, DumpNurBeiGenauYes) {
    vemo::Logger::aktiviere("tarvix.Tarvix", false);
    for (const char* wert : {"YES", "yes", "Yes", "NO"}) {
        SCOPED_TRACE(wert);
        vemo::IniKonfiguration k;
        k.writeValue("tdf.dii", "TEST.ENDSD_LOG_OUTPUT", wert);
        // The folder does not exist, so the test leaves no file behind, and the numbering there
        // begins with 1.
        k.writeValue("tdf.dii", "TEST.ENDSD_LOG_OUTPUT_PATH", "/nonexistent/tarvix-dump");
        vemo::service::UtilServiceFactory::setKonfigurationsService(&k);
        TestFall f;
        fehlerfrei(f);
        ::testing::internal::CaptureStderr();
        pruefe(f);
        const std::string aus = ::testing::internal::GetCapturedStderr();
        const std::string name = std::string("/nonexistent/tarvix-dump") + tarvix::kPfadTrenner + "1.out";
        // A dump that is tried names its path in the log even when writing fails, so the name in
        // the output shows that the step was reached.
        const bool dump = aus.find(name) != std::string::npos;
        EXPECT_EQ(dump, std::string(wert) == "YES");
    }
}

TEST_F(TreiberTest, DienstKlammertValidateMitDebugAusgabe) {
    vemo::Logger::aktiviere("tarvix.TarvixValidierungsService", true);
    // Built after its logger is activated, unlike the fixture's dienst, which exists before the
    // test body starts.
    tarvix::TarvixValidierungsService mitLogger;
    TestFall f;
    fehlerfrei(f);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mitLogger.validate(f.fall, vemo::Unterfallart(50), f.zeitraum, f.ergebnis, nullptr, nullptr), 0);
    // The same service and case run a second time, now with a failing header: the closing line
    // must appear on this path too, with its other wording.
    f.fall.kopf().kanal = "FAX";
    EXPECT_EQ(mitLogger.validate(f.fall, vemo::Unterfallart(50), f.zeitraum, f.ergebnis, nullptr, nullptr), 1);
    const std::string aus = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(zeilen(aus, "tarvix.TarvixValidierungsService"),
              (std::vector<std::string>{"begin VemoCheck.validate", "end Tarvix.validate erfolgreich",
                                        "begin VemoCheck.validate", "end Tarvix.validate nicht erfolgreich"}));
}

}  // namespace
