// The rule tables themselves: counts, years, field keys, rule ids, error numbers and message
// texts of every row, each fault named by its row, all faults of a run reported together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rules/rule_tables.h"

namespace {

using tarvix::RegelZeile;

const std::string kDaten = std::string(TARVIX_QUELLEN) + "/platform/data/";

// The first column of a data file of the platform: "KEY<TAB>...", comments and blank lines left out.
std::set<std::string> ersteSpalte(const std::string& datei) {
    std::set<std::string> werte;
    std::ifstream ein(kDaten + datei, std::ios::binary);
    for (std::string zeile; std::getline(ein, zeile);) {
        if (zeile.empty() || zeile[0] == '#') continue;
        const auto tab = zeile.find('\t');
        if (tab != std::string::npos) werte.insert(zeile.substr(0, tab));
    }
    return werte;
}

std::string name(const RegelZeile& z) {
    return std::string(z.regel) + " (" + z.tabelle + ", " + std::to_string(z.fehler) + ")";
}

bool siebenZiffern(const std::string& k) {
    if (k.size() != 7) return false;
    for (const char c : k)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// An end of the years is open ("all", "from 2005") or one of the plug-in's years.
bool jahrGueltig(int jahr, int offen) {
    return jahr == offen || (jahr >= tarvix::kErstesJahr && jahr <= tarvix::kLetztesJahr);
}

std::string jahrText(int jahr) { return jahr == INT_MIN || jahr == INT_MAX ? "open" : std::to_string(jahr); }

// The number of a rule id of a numbered group ("A23" in group A: 23); 0 for any other id.
int regelNummer(const RegelZeile& z) {
    const std::string id = z.regel;
    if (id.size() < 2 || id.substr(0, 1) != z.gruppe || id[1] == '0') return 0;
    for (std::size_t i = 1; i < id.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(id[i]))) return 0;
    return std::stoi(id.substr(1));
}

// Every fault of the tables, one line each.
std::vector<std::string> fehlerDerTabellen(const std::vector<RegelZeile>& zeilen) {
    std::vector<std::string> fehler;
    const std::set<std::string> feldkennungen = ersteSpalte("field-metadata.tsv");
    const std::set<std::string> meldungstexte = ersteSpalte("message-texts.tsv");

    struct Zaehlung {
        std::set<std::string> regeln;
        std::set<int> fehler;
    };
    std::map<std::string, Zaehlung> jeGruppe;
    std::map<int, std::vector<const RegelZeile*>> jeFehler;
    std::map<std::string, const RegelZeile*> letzte;  // the last row of a numbered group

    for (const RegelZeile& z : zeilen) {
        jeGruppe[z.gruppe].regeln.insert(z.regel);
        jeGruppe[z.gruppe].fehler.insert(z.fehler);
        jeFehler[z.fehler].push_back(&z);

        if (z.jahre.von > z.jahre.bis || !jahrGueltig(z.jahre.von, INT_MIN) || !jahrGueltig(z.jahre.bis, tarvix::kOffen))
            fehler.push_back(name(z) + ": the years " + jahrText(z.jahre.von) + " to " + jahrText(z.jahre.bis) +
                             " are empty or leave 1998 to 2009");
        if (z.fehler <= 0) fehler.push_back(name(z) + ": the error number is not positive");
        if (meldungstexte.count(std::to_string(z.fehler)) == 0)
            fehler.push_back(name(z) + ": message-texts.tsv has no text for the error number");
        for (const std::string& k : z.felder) {
            if (!siebenZiffern(k))
                fehler.push_back(name(z) + ": field key \"" + k + "\" is not seven digits");
            else if (feldkennungen.count(k) == 0)
                fehler.push_back(name(z) + ": field key " + k + " is not in field-metadata.tsv");
        }

        // Groups A, B and C number their rules; within a group the numbers rise row by row, and a
        // rule with two error numbers has two rows side by side.
        const std::string gruppe = z.gruppe;
        if (gruppe == tarvix::kGruppeA || gruppe == tarvix::kGruppeB || gruppe == tarvix::kGruppeC) {
            const int nummer = regelNummer(z);
            if (nummer == 0) fehler.push_back(name(z) + ": the rule id is not the group letter and a number");
            const RegelZeile* vorige = letzte[gruppe];
            if (nummer != 0 && vorige != nullptr && nummer <= regelNummer(*vorige) &&
                !(nummer == regelNummer(*vorige) && vorige == &z - 1))
                fehler.push_back(name(z) + ": the rule id does not follow " + vorige->regel);
            letzte[gruppe] = &z;
        }
    }

    // The bank-details rules stand in the order of their error numbers, 30601 to 30613.
    int vorige = 0;
    for (const RegelZeile& z : zeilen) {
        if (std::string(z.gruppe) != tarvix::kGruppeBankverbindung) continue;
        if (z.fehler <= vorige) fehler.push_back(name(z) + ": the error number does not follow " + std::to_string(vorige));
        vorige = z.fehler;
    }

    // Every error number belongs to one rule; only A1 and A2 share 190020.
    for (const auto& [nummer, mit] : jeFehler) {
        if (mit.size() == 1) continue;
        std::string regeln;
        for (const RegelZeile* z : mit) regeln += std::string(regeln.empty() ? "" : ", ") + z->regel;
        if (!(nummer == 190020 && regeln == "A1, A2"))
            fehler.push_back("error number " + std::to_string(nummer) + " is made by several rows: " + regeln);
    }

    struct Soll {
        const char* gruppe;
        std::size_t regeln;
        std::size_t fehler;
    };
    for (const Soll& s : {Soll{tarvix::kGruppeVorsatz, 12, 12}, Soll{tarvix::kGruppeA, 107, 108},
                          Soll{tarvix::kGruppeB, 23, 24}, Soll{tarvix::kGruppeC, 5, 5},
                          Soll{tarvix::kGruppeBankverbindung, 13, 13}}) {
        const Zaehlung& ist = jeGruppe[s.gruppe];
        if (ist.regeln.size() != s.regeln || ist.fehler.size() != s.fehler)
            fehler.push_back(std::string("group ") + s.gruppe + ": " + std::to_string(ist.regeln.size()) + " rules with " +
                             std::to_string(ist.fehler.size()) + " error numbers, not " + std::to_string(s.regeln) +
                             " with " + std::to_string(s.fehler));
    }
    return fehler;
}

TEST(RegelTabellenTest, JedeZeileStimmt) {
    const std::vector<std::string> fehler = fehlerDerTabellen(tarvix::alleRegelZeilen());
    std::ostringstream text;
    for (const auto& f : fehler) text << "\n  " << f;
    EXPECT_TRUE(fehler.empty()) << fehler.size() << " faults in the rule tables:" << text.str();
}

// The test finds what it is meant to find: a table with faults of every kind.
TEST(RegelTabellenTest, FehlerWerdenMitIhrerZeileGenannt) {
    std::vector<RegelZeile> zeilen = tarvix::alleRegelZeilen();
    for (auto& z : zeilen) {
        const std::string id = z.regel;
        if (id == "A23") z.jahre = tarvix::bis(2006, 2005);
        if (id == "A24") z.felder[0] = "300500";
        if (id == "A25") z.felder[0] = "3999999";
        if (id == "B7") z.fehler = 30391;
        if (id == "C3") z.jahre = tarvix::ab(2010);
        if (id == "USt_BIC_Formal") z.fehler = 99999;
    }
    auto stelle = [&](const char* id) {
        return std::find_if(zeilen.begin(), zeilen.end(), [&](const RegelZeile& z) { return std::string(z.regel) == id; });
    };
    std::iter_swap(stelle("A8"), stelle("A9"));
    const std::vector<std::string> fehler = fehlerDerTabellen(zeilen);
    auto genannt = [&](const std::string& teil) {
        for (const auto& f : fehler)
            if (f.find(teil) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(genannt("A23 (kPaarRegeln, 30090): the years 2006 to 2005"));
    EXPECT_TRUE(genannt("A24 (kPaarRegeln, 30091): field key \"300500\" is not seven digits"));
    EXPECT_TRUE(genannt("A25 (kPaarRegeln, 30100): field key 3999999 is not in field-metadata.tsv"));
    EXPECT_TRUE(genannt("error number 30391 is made by several rows: B6, B7"));
    EXPECT_TRUE(genannt("C3 (kInhaltsRegeln, 30445): the years 2010 to open are empty or leave 1998 to 2009"));
    EXPECT_TRUE(genannt("USt_BIC_Formal (kBankRegeln, 99999): message-texts.tsv has no text"));
    EXPECT_TRUE(genannt("the error number does not follow 99999"));
    EXPECT_TRUE(genannt("A8 (kKennzeichenRegeln, 30041): the rule id does not follow A9"));
    EXPECT_TRUE(genannt("group B: 23 rules with 23 error numbers, not 23 with 24"));
}

}  // namespace
