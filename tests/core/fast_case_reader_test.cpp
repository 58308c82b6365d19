// The fast case reader against the strict one: on every case the tests and the benchmark know, and
// on thousands of lines made from them by small edits, the same case or the same refusal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "tests/core/known_texts.h"

namespace {

// Every case file and every line of a case list among the tests and the benchmark inputs.
std::vector<std::string> bekannteFaelle() {
    return tarvix_test::bekannteTexte(
        {"tests/cases", "tests/golden", "tests/windows/cases", "bench/inputs", "examples"}, true);
}

TEST(SchnellerFallLeser, LiestJedenBekanntenFallWieDerStrengeLeser) {
    const std::vector<std::string> faelle = bekannteFaelle();
    ASSERT_GT(faelle.size(), 500u);
    for (const std::string& f : faelle) EXPECT_EQ(tarvix_fuzz::vergleicheLeser(f), "") << f.substr(0, 200);
}

// Small edits at the places where readers differ: types, numbers at their limits, escapes,
// characters beyond ISO 8859-1, keys twice, nesting, bytes after the document.
const char* const kEinschuebe[] = {
    "\"felder\":{\"3006001\":\"1\"},",
    "\"unterfallart\":50,",
    "\"zeitraum\":\"2007\",",
    "\"zeitraumFormat\":\"YY\",",
    "\"kopfTextA\":\"\\u00e4\\\"\\\\\",",
    "\"kopfTextB\":\"\\u20ac\",",
    "\"kanal\":\"\\u0000\",",
    "\"langText\":\"\\ud83d\\ude00\",",
    "\"bufaNummer\":-0,",
    "\"bufaNummer\":1e3,",
    "\"bufaNummer\":9999,",
    "\"bufaNummer\":18446744073709551615,",
    "\"unterfallart\":-2147483648,",
    "\"zeitraum\":-0,",
    "\"zeitraum\":9223372036854775807,",
    "\"zeitraum\":\"0002007\",",
    "\"zeitpunktA\":null,",
    "\"zeitpunktB\":\"2008-02-29T23:59:59\",",
    "\"vordrucke\":[],",
    "\"vordrucke\":[[]],",
    "\"datenLieferant\":[\"a\",\"b\",\"c\",\"\\u00ff\"],",
    "\"steuernummer\":\"\\u00e41234567890\",",
    "\"u\\u006eterfallart\":50,",
    "\"x\":{\"a\":1,\"a\":2},",
    "\"felder\":{\"3006001/01/01\":\"\"},",
};

std::vector<std::string> abwandlungen(const std::string& fall, std::uint32_t saat) {
    std::vector<std::string> aus;
    std::uint32_t z = saat * 2654435761u + 1;
    const auto zufall = [&z](std::size_t n) {
        z = z * 1664525u + 1013904223u;
        return n == 0 ? 0 : static_cast<std::size_t>(z >> 8) % n;
    };
    const std::size_t auf = fall.find('{');
    if (auf == std::string::npos) return aus;
    for (const char* e : kEinschuebe) aus.push_back(fall.substr(0, auf + 1) + e + fall.substr(auf + 1));
    // A field of the case written once more under another spelling of its key.
    const std::size_t felder = fall.find("\"felder\"");
    if (felder != std::string::npos) {
        const std::size_t schluessel = fall.find('"', fall.find('{', felder) + 1);
        if (schluessel != std::string::npos && schluessel + 8 < fall.size())
            aus.push_back(fall.substr(0, schluessel) + "\"" + fall.substr(schluessel + 1, 7) + "/1/001\":\"x\"," +
                          fall.substr(schluessel));
    }
    for (int i = 0; i < 6; ++i) {
        std::string t = fall;
        const std::size_t p = zufall(t.size());
        switch (i) {
            case 0: t.erase(p, 1); break;
            case 1: t.insert(p, t.substr(zufall(t.size()), 1 + zufall(12))); break;
            case 2: t[p] = "\"\\:,{}[]0-.e \xC3\xA4"[zufall(15)]; break;
            case 3: t.insert(p, "\\u00"); break;
            case 4: t += i % 2 ? " x" : std::string(1, '\0'); break;
            default: t.insert(p, "\xE2\x82\xAC"); break;
        }
        aus.push_back(t);
    }
    return aus;
}

TEST(SchnellerFallLeser, LiestAbgewandelteFaelleWieDerStrengeLeser) {
    const std::vector<std::string> faelle = bekannteFaelle();
    std::size_t geprueft = 0, angenommen = 0;
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        for (const std::string& t : abwandlungen(faelle[i], static_cast<std::uint32_t>(i))) {
            const std::string fehler = tarvix_fuzz::vergleicheLeser(t);
            EXPECT_EQ(fehler, "") << t.substr(0, 300);
            ++geprueft;
            try {
                tarvix_core::leseFallText(t);
                ++angenommen;
            } catch (const std::exception&) {
            }
        }
    }
    EXPECT_GT(geprueft, 5000u);
    // Both ways are taken often: cases read by the fast reader and refusals of the strict one.
    EXPECT_GT(angenommen, geprueft / 10);
    EXPECT_LT(angenommen, geprueft - geprueft / 10);
}

// The direct reader, tried first on every line: what it takes is the case the strict reader reads
// (and so the one the fast reader reads, which the tests above hold to the strict one); where it
// is unsure it leaves the text to the others.
std::string vergleicheDirekt(const std::string& text) {
    tarvix_core::Falldaten direkt = tarvix_core::leseFallText(
        R"({"unterfallart":50,"zeitraum":2009,"kopfTextA":"alt","vordrucke":["x"],"felder":{"3000901":"alt"}})");
    if (!tarvix_core::leseFallTextDirekt(text, direkt)) return std::string();
    tarvix_core::Falldaten strikt;
    try {
        strikt = tarvix_core::leseFall(tarvix_core::leseJson(text));
    } catch (const std::exception& f) {
        return std::string("the direct reader takes what the strict one refuses: ") + f.what();
    }
    if (!tarvix_fuzz::gleicheFalldaten(direkt, strikt)) return "the direct reader reads another case";
    if (!tarvix_fuzz::detail::folgePasst(direkt)) return "the direct reader's sorted addresses do not match";
    return std::string();
}

TEST(DirekterFallLeser, NimmtDieUeblichenZeilenUndLiestSieWieDieAnderen) {
    std::size_t angenommen = 0;
    const std::vector<std::string> faelle = bekannteFaelle();
    for (const std::string& f : faelle) {
        EXPECT_EQ(vergleicheDirekt(f), "") << f.substr(0, 200);
        tarvix_core::Falldaten d;
        angenommen += tarvix_core::leseFallTextDirekt(f, d) ? 1 : 0;
    }
    // Most known cases are written plainly: the direct reader must take them, or it saves nothing.
    EXPECT_GT(angenommen, faelle.size() / 2);
    for (const char* datei : {"case_a.json", "case_b.json", "case_c.json"}) {
        const std::string text = tarvix_test::liesDatei(std::string(TARVIX_QUELLEN) + "/bench/inputs/" + datei);
        tarvix_core::Falldaten d;
        EXPECT_TRUE(tarvix_core::leseFallTextDirekt(text, d)) << datei;
    }
}

// Texts at the edges of what the direct reader takes: accepted ones must read as the others read
// them, the rest must be left to them (a sign, a fraction, an escape, a letter beyond ISO 8859-1,
// a literal it does not read, a leading zero, too many digits, bytes after the document).
TEST(DirekterFallLeser, GrenzenDerSchreibweise) {
    struct Fall {
        const char* text;
        bool direkt;
    };
    const Fall faelle[] = {
        {R"({"unterfallart":50,"zeitraum":2009})", true},
        {" \t\r\n{ \"zeitraum\" :\t\"2009\" , \"unterfallart\" : \"50\" ,\"felder\" : { } ,\"vordrucke\":[ ] } \n",
         true},
        {R"({"unterfallart":50,"zeitraum":2009,"felder":{"3000901":"a\u00e4"}})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"felder":{"3000901":"a\"b"}})", false},
        {"{\"unterfallart\":50,\"zeitraum\":2009,\"felder\":{\"3000901\":\"\xC3\xA4\x7F\xC2\x80 \"}}", true},
        {"{\"unterfallart\":50,\"zeitraum\":2009,\"felder\":{\"3000901\":\"\xE2\x82\xAC\"}}", false},
        {"{\"unterfallart\":50,\"zeitraum\":2009,\"felder\":{\"3000901\":\"\xC3\"}}", false},
        {"{\"unterfallart\":50,\"zeitraum\":2009,\"kanal\":\"a\tb\"}", false},
        {R"({"unterfallart":-50,"zeitraum":2009})", false},
        {R"({"unterfallart":50,"zeitraum":2009.0})", false},
        {R"({"unterfallart":50,"zeitraum":2e3})", false},
        {R"({"unterfallart":050,"zeitraum":2009})", false},
        {R"({"unterfallart":0,"zeitraum":2009})", true},
        {R"({"unterfallart":50,"zeitraum":1234567890123456789})", false},
        {R"({"unterfallart":50,"zeitraum":"0002009","zeitraumFormat":"YYYY"})", true},
        {R"({"unterfallart":2147483648,"zeitraum":2009})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"bufaNummer":10000})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"bufaNummer":9999,"zeitpunktA":null,"zeitpunktB":"2008-02-29T23:59:59"})",
         true},
        {R"({"unterfallart":50,"zeitraum":2009,"zeitpunktA":nul})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"kanal":true})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"datenLieferant":["a","b","c","d"]})", true},
        {R"({"unterfallart":50,"zeitraum":2009,"datenLieferant":["a","b","c"]})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"datenLieferant":["a","b","c","d","e"]})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"zeitraum":2008})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"felder":{"3000901":"a","3000901/1/1":"b"}})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"felder":{"3000902":"a","3000901/01/00002":"b"}})", true},
        {R"({"unterfallart":50,"zeitraum":2009,"felder":{"300090":"a"}})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"felder":{"3000901":1}})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"kennungsArt":"SS"})", false},
        {R"({"unterfallart":50,"zeitraum":2009}x)", false},
        {R"({"unterfallart":50,"zeitraum":2009,})", false},
        {R"({"unterfallart":50 "zeitraum":2009})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"felder":{"3000901":"a",}})", false},
        {R"({"unterfallart":50,"zeitraum":2009,"felder":{"3000901":"a"})", false},
        {R"({"unterfallart":50,"zeitraum":"20x9"})", false},
        {R"({"zeitraum":2009})", false},
        {R"([])", false},
    };
    for (const Fall& f : faelle) {
        tarvix_core::Falldaten d;
        EXPECT_EQ(tarvix_core::leseFallTextDirekt(f.text, d), f.direkt) << f.text;
        EXPECT_EQ(vergleicheDirekt(f.text), "") << f.text;
        EXPECT_EQ(tarvix_fuzz::vergleicheLeser(f.text), "") << f.text;
    }
}

// Every byte of a case deleted, or replaced by a character that matters to the grammar: at each
// place the direct reader either reads what the others read or leaves the text to them.
TEST(DirekterFallLeser, JedeStelleAbgewandelt) {
    const std::string fall =
        "{\"unterfallart\": 50, \"zeitraum\": \"2009\", \"zeitraumFormat\": \"YYYY\", \"kanal\": \"INTERNET\", "
        "\"bufaNummer\": 2893, \"zeitpunktA\": null, \"zeitpunktB\": \"2010-03-15T09:30:00\", "
        "\"datenLieferant\": [\"a\", \"b\", \"c\", \"d\"], \"vordrucke\": [\"USt2A\", \"x\"], \"felder\": "
        "{\"3000901\": \"Stra\xC3\x9F"
        "e 12 und noch mehr Text\", \"3006001/2/3\": \"1\", \"3002601\": \"\"}}";
    const std::string zeichen = "\"\\:,{}[]0 -.9e/n\xC3\x80";
    std::size_t geprueft = 0;
    for (std::size_t i = 0; i < fall.size(); ++i) {
        std::string ohne = fall;
        ohne.erase(i, 1);
        EXPECT_EQ(vergleicheDirekt(ohne), "") << ohne;
        ++geprueft;
        for (const char c : zeichen) {
            std::string t = fall;
            t[i] = c;
            EXPECT_EQ(vergleicheDirekt(t), "") << t;
            ++geprueft;
        }
    }
    EXPECT_GT(geprueft, 3000u);
}

// One Falldaten used for line after line, as a batch uses it: nothing of a line stays for the next.
TEST(SchnellerFallLeser, NichtsBleibtVonDerZeileDavor) {
    tarvix_core::Falldaten d;
    tarvix_core::leseFallText(R"({"unterfallart": 50, "zeitraum": 2009, "kanal": "PK", "bufaNummer": 12,
        "datenLieferant": ["a", "b", "c", "d"], "zeitpunktA": "2009-01-02T03:04:05", "vordrucke": ["USt2A"],
        "felder": {"3000901": "Muster Handels GmbH und Partner", "3006001/2/3": "1", "3009201": "2"}})",
                              d);
    ASSERT_EQ(d.felder.size(), 3u);
    tarvix_core::leseFallText(R"({"unterfallart": 50, "zeitraum": 2008, "felder": {"3002601": "1"}})", d);
    EXPECT_TRUE(tarvix_fuzz::gleicheFalldaten(
        d, tarvix_core::leseFall(tarvix_core::leseJson(R"({"unterfallart": 50, "zeitraum": 2008,
        "felder": {"3002601": "1"}})"))));
    EXPECT_THROW(tarvix_core::leseFallText(R"({"unterfallart": 50, "zeitraum": 2008, "kanal": 1})", d),
                 tarvix_core::EingabeFehler);
    tarvix_core::leseFallText(R"({"unterfallart": 50, "zeitraum": 2007})", d);
    EXPECT_TRUE(d.felder.empty());
    EXPECT_TRUE(d.vordrucke.empty());
    EXPECT_EQ(d.kopf.kanal, "");
    EXPECT_FALSE(d.kopf.zeitpunktA.has_value());
}

}  // namespace
