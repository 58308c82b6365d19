/*
 * Tests how the transformed record of a case is written to a numbered dump file. The number comes
 * from the files already in the folder, dumpInhalt turns identification buffer, period and record
 * into lines of the form name=value, and schreibeNeueDatei stores a text under a name not yet
 * taken. dumpSchritt leads from the folder to the written file and logs the outcome. The fixture
 * builds record and buffer from one filled case before each test; the files are created in
 * temporary folders of the tests' own, made and removed with POSIX calls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "caseaccess/legacy_record.h"
#include "driver/dump.h"
#include "host/vemoutil.h"
#include "support/test_case.h"

namespace {

using testhilfe::TestFall;

// A fresh folder under the test's temporary folder, removed with its files at the end.
class Ordner {
public:
    Ordner() {
        std::string muster = ::testing::TempDir() + "tarvix_dump_XXXXXX";
        // mkdtemp replaces the six X in the buffer itself, so it needs writable memory with a
        // closing NUL. On failure pfad_ stays empty, which the tests rule out with ASSERT_FALSE
        // before they use the folder.
        std::vector<char> puffer(muster.begin(), muster.end());
        puffer.push_back('\0');
        if (::mkdtemp(puffer.data()) != nullptr) pfad_ = puffer.data();
    }
    ~Ordner() {
        // An empty path means that no folder was made. Without this return, the names below would
        // be put together as "/" + n and point into the root folder.
        if (pfad_.empty()) return;
        vemo::DirReader leser;
        std::vector<std::string> namen;
        leser.getFiles(pfad_, "*.*", namen);
        for (const std::string& n : namen) {
            const std::string voll = pfad_ + "/" + n;
            // unlink refuses a folder, so rmdir is tried on whatever could not be unlinked. The
            // temporary folder itself comes last, because rmdir removes a folder only when it is
            // empty.
            if (::unlink(voll.c_str()) != 0) ::rmdir(voll.c_str());
        }
        ::rmdir(pfad_.c_str());
    }
    const std::string& pfad() const { return pfad_; }
    void datei(const std::string& name, const std::string& inhalt = "alt") const {
        std::ofstream(pfad_ + "/" + name, std::ios::binary) << inhalt;
    }

private:
    std::string pfad_;
};

std::string lies(const std::string& pfad) {
    // A file that cannot be opened gives an empty text and no error, so a comparison with
    // non-empty content fails for an absent file too.
    std::ifstream ein(pfad, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

bool gibtEs(const std::string& pfad) {
    struct stat st {};
    return ::stat(pfad.c_str(), &st) == 0;
}

// The lines of the run log "tarvix.Tarvix" written while f runs.
template <typename F>
std::vector<std::string> protokollZeilen(F f) {
    // The logger is active just for the call of f and is removed afterwards, so later steps of the
    // same test log nothing through it. The lines are returned unfiltered and keep their
    // "[tarvix.Tarvix] " prefix.
    vemo::Logger::aktiviere("tarvix.Tarvix", false);
    ::testing::internal::CaptureStderr();
    f();
    const std::string ausgabe = ::testing::internal::GetCapturedStderr();
    vemo::Logger::alleEntfernen();
    std::vector<std::string> zeilen;
    std::istringstream ein(ausgabe);
    for (std::string z; std::getline(ein, z);) zeilen.push_back(z);
    return zeilen;
}

// --- numbering ---

TEST(DumpNummerTest, EinsMehrAlsDieGroessteNumerischeNamensteil) {
    // The name part ends at the first dot and counts when it consists of digits alone. In
    // NummernUndAndere the parts are 3, 12, abc, x and 7, so the result is 12 + 1 = 13; the 99 in
    // "x.99" is an extension and is ignored. "0041" counts as 41, and "8.tar.gz" as 8.
    const struct {
        const char* name;
        std::vector<std::string> dateien;
        int erwartet;
    } faelle[] = {
        {"LeererOrdner", {}, 1},
        {"NummernUndAndere", {"3.out", "12.txt", "abc.out", "x.99", "7"}, 13},
        {"FuehrendeNullen", {"0041.log", "5.out"}, 42},
        {"NameMitZweiPunkten", {"8.tar.gz"}, 9},
        {"VorzeichenUndBlanksSindNichtNumerisch", {"-5.out", "+7.out", " 8.out", "9a.out"}, 1},
        {"OhneNamensteil", {".out"}, 1},
        {"Null", {"0.out"}, 1},
    };
    for (const auto& c : faelle) {
        Ordner o;
        ASSERT_FALSE(o.pfad().empty());
        for (const std::string& d : c.dateien) o.datei(d);
        EXPECT_EQ(tarvix::naechsteDumpNummer(o.pfad()), c.erwartet) << c.name;
        EXPECT_EQ(tarvix::naechsterDumpName(o.pfad()), o.pfad() + "/" + std::to_string(c.erwartet) + ".out") << c.name;
    }
}

TEST(DumpNummerTest, FehlenderOrdnerGibtEins) {
    EXPECT_EQ(tarvix::naechsterDumpName("/gibt/es/nicht"), "/gibt/es/nicht/1.out");
}

// --- the file ---

class DumpDateiTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.fall.kopf().kennungsArt = "S";
        f.fall.kopf().bufaNummer = 2893;
        f.fall.kopf().kopfTextC = "ABCDEFG";  // only five bytes reach the record, without terminator
        f.fall.kopf().kopfTextB = "Kopf B";   // follows kopfTextC directly in the record
        f.fall.kopf().langText = "Zeile 1\nZeile 2 \\ Ende";
        f.fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer("2893081508152"), "12345678903",
                                                        "98765432106", vemo::Unterfallart(50), f.zeitraum));
        // Has to follow the assignments above: record and buffer are made from the case as it
        // stands at this point.
        tarvix::transformiereSteuerFall(f.fall, satz);
        puffer = tarvix::erzeugeKennungsPuffer(f.fall);
    }

    TestFall f{2007};
    tarvix::DBEndsV satz;
    tarvix::KennungsPuffer puffer;
};

TEST_F(DumpDateiTest, FelderInSatzfolgeDannKennungUndZeitraum) {
    const std::string inhalt = tarvix::dumpInhalt(puffer.get(), "2007", satz);
    std::vector<std::string> namen, zeilen;
    std::istringstream ein(inhalt);
    // The name reaches up to the first "=". A raw line break inside langText would split its line
    // in two, which would show as an additional name in the list.
    for (std::string z; std::getline(ein, z);) {
        zeilen.push_back(z);
        namen.push_back(z.substr(0, z.find('=')));
    }
    const std::vector<std::string> erwarteteNamen = {"satzKennung",    "bufaNr",         "kennungsArt",
                                                     "steuerNummer",   "idNr1",          "idNr2",
                                                     "jahr",           "unterfallart",   "zusatzCode",
                                                     "datumA",         "zeitA",          "datumB",
                                                     "zeitB",          "kopfNummer",     "lieferantText1",
                                                     "lieferantText2", "lieferantText3", "lieferantText4",
                                                     "kopfTextA",      "idPruefKontext", "kopfTextE",
                                                     "kopfTextC",      "kopfTextB",      "kanal",
                                                     "kopfTextD",      "langText",       "kennung.steuerNummer",
                                                     "kennung.idNr1",  "kennung.idNr2",  "zeitraum"};
    EXPECT_EQ(namen, erwarteteNamen);
    // The values below are read by position, so the number of lines must be right before any of
    // them is accessed.
    ASSERT_EQ(zeilen.size(), erwarteteNamen.size());
    EXPECT_EQ(zeilen[0], "satzKennung=0005");
    EXPECT_EQ(zeilen[1], "bufaNr=2893");
    EXPECT_EQ(zeilen[2], "kennungsArt=S");
    EXPECT_EQ(zeilen[3], "steuerNummer=2893081508152");
    EXPECT_EQ(zeilen[9], "datumA=00000000");
    // The text fills all five bytes of the field and has no terminator. Reading on to the next NUL
    // would run into the following field and give "ABCDEKopf B".
    EXPECT_EQ(zeilen[21], "kopfTextC=ABCDE");
    EXPECT_EQ(zeilen[22], "kopfTextB=Kopf B");
    // A line break and a backslash inside a value are escaped.
    EXPECT_EQ(zeilen[25], "langText=Zeile 1\\nZeile 2 \\\\ Ende");
    EXPECT_EQ(zeilen[26], "kennung.steuerNummer=2893081508152");
    EXPECT_EQ(zeilen[27], "kennung.idNr1=12345678903");
    EXPECT_EQ(zeilen[28], "kennung.idNr2=98765432106");
    EXPECT_EQ(zeilen[29], "zeitraum=2007");
}

TEST_F(DumpDateiTest, SchreibtUnterDemNaechstenNamen) {
    Ordner o;
    ASSERT_FALSE(o.pfad().empty());
    // The highest number is 4, so the dump must become 5.out; notiz.txt has no numeric name part
    // and does not count.
    o.datei("4.out", "frueher");
    o.datei("notiz.txt", "frueher");
    const auto zeilen = protokollZeilen([&] { tarvix::dumpSchritt(o.pfad(), puffer.get(), "2007", satz); });
    const std::string name = o.pfad() + "/5.out";
    EXPECT_EQ(lies(name), tarvix::dumpInhalt(puffer.get(), "2007", satz));
    EXPECT_EQ(lies(o.pfad() + "/4.out"), "frueher");
    EXPECT_EQ(zeilen, std::vector<std::string>{"[tarvix.Tarvix] Plausi UST: Dump-Datei: " + name});

    // The next run takes the next number.
    tarvix::dumpSchritt(o.pfad(), puffer.get(), "2007", satz);
    EXPECT_TRUE(gibtEs(o.pfad() + "/6.out"));
}

TEST_F(DumpDateiTest, BestehendeDateiWirdNieUeberschrieben) {
    Ordner o;
    ASSERT_FALSE(o.pfad().empty());
    o.datei("1.out", "frueher");
    const std::string name = o.pfad() + "/1.out";
    // The return value is 0 on success. A name already taken gives another value and leaves the
    // old content as it was, so an earlier dump is not lost.
    EXPECT_NE(tarvix::schreibeNeueDatei(name, "neu"), 0);
    EXPECT_EQ(lies(name), "frueher");
    EXPECT_EQ(tarvix::schreibeNeueDatei(o.pfad() + "/2.out", "neu"), 0);
    EXPECT_EQ(lies(o.pfad() + "/2.out"), "neu");
}

TEST_F(DumpDateiTest, NichtBeschreibbarerOrdnerGibtEineZeileSonstNichts) {
    Ordner o;
    ASSERT_FALSE(o.pfad().empty());
    // A plain file whose path is then used as the folder: nothing can be created below it, just as
    // below a folder that does not exist.
    o.datei("keinordner", "datei");
    const struct {
        const char* name;
        std::string ordner;
    } faelle[] = {
        {"FehlenderOrdner", o.pfad() + "/fehlt"},
        {"DateiStattOrdner", o.pfad() + "/keinordner"},
    };
    for (const auto& c : faelle) {
        // A copy taken before the step. A failed dump must not change the fields of the case or
        // add a message to the result; the single log line is its whole effect.
        const auto vorher = f.fall.felder();
        const auto zeilen = protokollZeilen([&] { tarvix::dumpSchritt(c.ordner, puffer.get(), "2007", satz); });
        ASSERT_EQ(zeilen.size(), 1u) << c.name;
        // Compared up to the colon and its blank; the reason that follows is left open. Both paths
        // give 1.out, since there are no numbered files to find.
        EXPECT_EQ(
            zeilen[0].rfind("[tarvix.Tarvix] Plausi UST: Dump-Datei " + c.ordner + "/1.out nicht geschrieben: ", 0), 0u)
            << zeilen[0];
        EXPECT_FALSE(gibtEs(c.ordner + "/1.out")) << c.name;
        EXPECT_EQ(f.fall.felder(), vorher) << c.name;
        EXPECT_TRUE(f.ergebnis.getMeldungen().empty()) << c.name;
    }
    EXPECT_EQ(lies(o.pfad() + "/keinordner"), "datei");
}

}  // namespace
