#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "caseaccess/name_abbreviation.h"

namespace {

struct KuerzelFall {
    const char* name;
    const char* eingabe;  // ISO 8859-1
    const char* erwartet;
};

void PrintTo(const KuerzelFall& f, std::ostream* os) { *os << f.name << " \"" << f.eingabe << '"'; }

class NamensKuerzelTest : public ::testing::TestWithParam<KuerzelFall> {};

TEST_P(NamensKuerzelTest, VierZeichen) {
    EXPECT_EQ(tarvix::ermittleNamensKuerzel(GetParam().eingabe, 4), GetParam().erwartet);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, NamensKuerzelTest,
    ::testing::Values(
        KuerzelFall{"Konsonanten", "Becker", "BCKR"},
        KuerzelFall{"KonsonantenReichenNicht", "Meier", "MREI"},  // M, R, then E and I from the end
        KuerzelFall{"VokaleVonHinten", "Aeiou", "UOIE"}, KuerzelFall{"EinVokal", "A", "XXXA"},
        KuerzelFall{"Leer", "", "XXXX"}, KuerzelFall{"NurStichworte", "GmbH KG", "XXXX"},
        KuerzelFall{"Kleinbuchstaben", "m\xFCller", "MLLR"}, KuerzelFall{"UmlauteZaehlenNicht", "\xD6\xC4\xDC", "XXXX"},
        KuerzelFall{"ZiffernZaehlenNicht", "12345 Ort", "XRTO"},
        // The earlier keyword wins: "GEMEINSCHAFT" stands before "HAUSGEMEINSCHAFT".
        KuerzelFall{"Hausgemeinschaft", "Hausgemeinschaft", "HSUA"},
        // "GMBH" and "KG" are removed one by one; "&", "CO" and blanks are left.
        KuerzelFall{"GmbhUndCoKg", "GMBH & CO KG", "XXCO"},
        KuerzelFall{"FirmaGmbhUndCoKg", "M\xFCller GmbH & Co KG", "MLLR"},
        KuerzelFall{"UniVorUniversal", "Universal Bau", "VRSL"},
        // A keyword inside a word is removed too and the rest joins.
        KuerzelFall{"StichwortImWort", "Margerite", "MRTE"}, KuerzelFall{"UniImWort", "Kommunikation", "KMMK"},
        // Blanks, hyphens and points go before "SCH" is replaced, so it may span words.
        KuerzelFall{"SchUeberWortgrenze", "Hans Christ", "HNYR"},
        KuerzelFall{"SchUeberBindestrich", "Klaus-Chen", "KLYN"}, KuerzelFall{"SchImWort", "Schulz", "YLZU"},
        KuerzelFall{"Umlautstichwort",
                    "Gebr\xFC"
                    "der \xD6zt\xFCrk OHG",
                    "ZTRK"},
        KuerzelFall{"DoktorMitPunkt", "Dr. Zahn", "ZHNA"}, KuerzelFall{"WiederholtesStichwort", "KG Berg KG", "BRGE"},
        KuerzelFall{"VereinFuer", "Verein f\xFCr Sport", "SPRT"}),
    [](const ::testing::TestParamInfo<KuerzelFall>& i) { return std::string(i.param.name); });

TEST(NamensKuerzelLaenge, LaengeBestimmtDenCode) {
    const struct {
        const char* eingabe;
        int laenge;
        const char* erwartet;
    } faelle[] = {
        {"Becker", 2, "BC"}, {"Becker", 6, "BCKREE"}, {"Becker", 8, "XXBCKREE"}, {"", 1, "X"}, {"Becker", 0, ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(tarvix::ermittleNamensKuerzel(f.eingabe, f.laenge), f.erwartet) << f.eingabe << " " << f.laenge;
}

}  // namespace
