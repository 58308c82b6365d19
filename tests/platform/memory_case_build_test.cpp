// The store built at once from the fields of a case file answers as the store built field by
// field, and its index stays right through writes, removals and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/case/memory_case.h"

namespace {

using vemo::FeldAdresse;
using vemo::SpeicherSteuerFall;
using Felder = std::vector<std::pair<FeldAdresse, vemo::VemoString>>;

// The Feldkennungen asked for in the comparisons: every one listed and some never stored.
std::vector<std::string> gefragteKennungen(const Felder& felder) {
    std::vector<std::string> k = {"3006001", "3009999", "0000000", "9999999", "ABCDEFG", "30060", "", "30060011"};
    for (const auto& [a, w] : felder) k.push_back(a.feldkennung);
    return k;
}

// Both cases answer every look-up of the host interface alike, and iterate alike.
void erwarteGleicheAntworten(SpeicherSteuerFall& ist, SpeicherSteuerFall& soll,
                             const std::vector<std::string>& kennungen, const std::string& name) {
    EXPECT_EQ(ist.felder(), soll.felder()) << name;
    const long nummern[] = {-9, -1, 0, 1, 2, 3, 99, 99999, 1L << 20};
    for (const std::string& k : kennungen) {
        EXPECT_EQ(ist.kannVorhandenSein(k.c_str()), soll.kannVorhandenSein(k.c_str())) << name << " " << k;
        for (long index : nummern) {
            for (long lfdNr : nummern) {
                const std::string wo = name + " " + k + "/" + std::to_string(index) + "/" + std::to_string(lfdNr);
                EXPECT_EQ(ist.istFeldGesetzt(0, k, lfdNr, index), soll.istFeldGesetzt(0, k, lfdNr, index)) << wo;
                EXPECT_EQ(ist.istFeldVorhanden(k, lfdNr, index), soll.istFeldVorhanden(k, lfdNr, index)) << wo;
                EXPECT_EQ(ist.existiertFeld(k.c_str(), lfdNr, index), soll.existiertFeld(k.c_str(), lfdNr, index))
                    << wo;
                EXPECT_EQ(ist.zaehleGefuellteFelder(k, lfdNr, index), soll.zaehleGefuellteFelder(k, lfdNr, index))
                    << wo;
                bool a = false, b = false;
                EXPECT_EQ(ist.getFeldWert(a, k, lfdNr, index), soll.getFeldWert(b, k, lfdNr, index)) << wo;
                EXPECT_EQ(a, b) << wo;
            }
        }
    }
    std::vector<std::tuple<std::string, int, int, std::string>> x, y;
    for (vemo::FeldIterator* it = ist.getFeldIterator(); it->hatAktuelles(); it->weiter())
        x.emplace_back(it->getFeldkennungText(), it->getFeldSchluessel().getIndex(), it->getFeldSchluessel().getLfdNr(),
                       it->getWert());
    for (vemo::FeldIterator* it = soll.getFeldIterator(); it->hatAktuelles(); it->weiter())
        y.emplace_back(it->getFeldkennungText(), it->getFeldSchluessel().getIndex(), it->getFeldSchluessel().getLfdNr(),
                       it->getWert());
    EXPECT_EQ(x, y) << name;
}

TEST(SpeicherSteuerFallAufbau, WieFeldFuerFeld) {
    const struct {
        const char* name;
        Felder felder;
    } faelle[] = {
        {"Leer", {}},
        {"EinFeld", {{{"3006001", 1, 1}, "500.00"}}},
        {"SchonGeordnet", {{{"3000901", 1, 1}, "a"}, {{"3000901", 1, 2}, "b"}, {{"3006001", 1, 1}, "c"}}},
        {"Umgekehrt", {{{"3006001", 2, 1}, "c"}, {{"3006001", 1, 2}, "b"}, {{"3006001", 1, 1}, "a"}}},
        {"DurcheinanderMitIndexUndNummer",
         {{{"3105901", 1, 1}, "89010"},
          {{"3000901", 10, 1}, "zehn"},
          {{"3000901", 9, 2}, "neun"},
          {{"0100070", 1, 1}, ""},
          {{"3000901", 1, 1}, "M\xFCller"},
          {{"3202701", 99, 99999}, "x"}}},
        // A later value of the same address replaces the earlier one, wherever they stand.
        {"ZweimalDieselbeAdresse",
         {{{"3006001", 1, 1}, "erst"},
          {{"3009201", 1, 1}, "y"},
          {{"3006001", 1, 1}, "dann"},
          {{"3006001", 1, 1}, "zuletzt"}}},
        {"GrenzenDerPackung",
         {{{"3006001", 0, 0}, "null"},
          {{"3006001", (1L << 20) - 1, (1L << 20) - 1}, "groesste"},
          {{"9999999", 1, 1}, "z"}}},
        // Addresses outside the packed index: the store is then built field by field.
        {"AndereKennungen",
         {{{"3006001", 1, 1}, "a"}, {{"ABCDEFG", 1, 1}, "b"}, {{"30060", 1, 1}, "c"}, {{"", 1, 1}, "d"}}},
        {"NummernAusserhalbDerPackung",
         {{{"3006001", 1, 1}, "a"}, {{"3006002", 1, 1L << 20}, "b"}, {{"3006003", -1, 1}, "c"}}},
    };
    for (const auto& f : faelle) {
        SpeicherSteuerFall ist, soll;
        ist.setzeFelder(f.felder);
        for (const auto& [a, w] : f.felder) soll.setzeFeld(a.feldkennung, a.index, a.lfdNr, w);
        erwarteGleicheAntworten(ist, soll, gefragteKennungen(f.felder), f.name);

        // A case that already holds fields takes the list as setzeFeld would, too.
        SpeicherSteuerFall weiter, weiterSoll;
        weiter.setzeFeld("3006001", 1, 1, "vorher");
        weiterSoll.setzeFeld("3006001", 1, 1, "vorher");
        weiter.setzeFelder(f.felder);
        for (const auto& [a, w] : f.felder) weiterSoll.setzeFeld(a.feldkennung, a.index, a.lfdNr, w);
        erwarteGleicheAntworten(weiter, weiterSoll, gefragteKennungen(f.felder), std::string(f.name) + " (nicht leer)");
    }
}

TEST(SpeicherSteuerFallAufbau, GeschriebenesNachDemAufbau) {
    SpeicherSteuerFall ist, soll;
    const Felder felder = {{{"3006001", 1, 1}, "1"}, {{"3009201", 1, 1}, "2"}, {{"3003304", 2, 3}, "3"}};
    ist.setzeFelder(felder);
    for (const auto& [a, w] : felder) soll.setzeFeld(a.feldkennung, a.index, a.lfdNr, w);
    for (SpeicherSteuerFall* f : {&ist, &soll}) {
        f->setFeldWert(vemo::FeldSchluessel(0, "3006001", 1, 1), "neu", true);     // keeps its place
        f->setFeldWert(vemo::FeldSchluessel(0, "0100070", 1, 1), "intern", true);  // a new field
        f->setFeldWert(vemo::FeldSchluessel(0, "3003304", 3, 2), "x", true);
    }
    erwarteGleicheAntworten(ist, soll, gefragteKennungen(felder), "geschrieben");
    EXPECT_EQ(ist.schreibvorgaenge(), soll.schreibvorgaenge());
    ASSERT_EQ(ist.schreibvorgaenge().size(), 3u);
    EXPECT_EQ(ist.schreibvorgaenge()[0].second, "neu");
}

// A small deterministic sequence, the same on every platform.
struct Folge {
    uint32_t x;
    uint32_t naechste(uint32_t grenze) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % grenze;
    }
};

// Many writes and removals on few addresses, so that the index grows, fills its probe runs and
// closes gaps: after every step each address answers as in a plain map of the same writes.
TEST(SpeicherSteuerFallAufbau, IndexBleibtRichtigBeiSchreibenUndEntfernen) {
    for (const uint32_t saat : {1u, 7u, 12345u}) {
        SpeicherSteuerFall f;
        std::map<std::tuple<std::string, long, long>, std::string> modell;
        Folge z{saat};
        const auto kennung = [](uint32_t n) { return std::to_string(3000000 + n * 37); };
        for (int schritt = 0; schritt < 3000; ++schritt) {
            const std::string k = kennung(z.naechste(40));
            const long index = 1 + z.naechste(3), lfdNr = 1 + z.naechste(3);
            switch (z.naechste(3)) {
                case 0:
                    f.setzeFeld(k, index, lfdNr, std::to_string(schritt));
                    modell[{k, index, lfdNr}] = std::to_string(schritt);
                    break;
                case 1:
                    f.setFeldWert(vemo::FeldSchluessel(0, k, static_cast<int>(index), static_cast<int>(lfdNr)),
                                  "w" + std::to_string(schritt), true);
                    modell[{k, index, lfdNr}] = "w" + std::to_string(schritt);
                    break;
                default: f.entferneFeld(k, index, lfdNr); modell.erase({k, index, lfdNr});
            }
            if (schritt % 100 != 99) continue;
            ASSERT_EQ(f.felder().size(), modell.size()) << "seed " << saat << ", step " << schritt;
            for (uint32_t n = 0; n < 40; ++n) {
                for (long i = 1; i <= 3; ++i) {
                    for (long l = 1; l <= 3; ++l) {
                        const auto it = modell.find({kennung(n), i, l});
                        bool gefunden = false;
                        const std::string wert = f.getFeldWert(gefunden, kennung(n), l, i);
                        ASSERT_EQ(gefunden, it != modell.end())
                            << "seed " << saat << ", step " << schritt << ", " << kennung(n) << "/" << i << "/" << l;
                        if (gefunden) {
                            ASSERT_EQ(wert, it->second);
                        }
                    }
                }
            }
        }
    }
}

TEST(SpeicherSteuerFallAufbau, KopieUndZuweisungFindenIhreFelder) {
    Felder felder;
    for (int i = 0; i < 200; ++i)
        felder.push_back({{std::to_string(3000000 + 7919 * i % 1000000), 1 + i % 3, 1}, std::to_string(i)});
    SpeicherSteuerFall original;
    original.setzeFelder(felder);
    SpeicherSteuerFall kopie(original);
    SpeicherSteuerFall zugewiesen;
    zugewiesen.setzeFeld("3000601", 1, 1, "weg");
    zugewiesen = original;
    original.setzeFelder({});  // nothing changes: the list is empty
    original.entferneFeld(felder[0].first.feldkennung, felder[0].first.index, felder[0].first.lfdNr);
    for (SpeicherSteuerFall* f : {&kopie, &zugewiesen}) {
        EXPECT_FALSE(f->istFeldGesetzt(0, "3000601", 1, 1));
        for (const auto& [a, w] : felder) {
            bool gefunden = false;
            EXPECT_EQ(f->getFeldWert(gefunden, a.feldkennung, a.lfdNr, a.index), w) << a.feldkennung;
            EXPECT_TRUE(gefunden);
        }
    }
    EXPECT_FALSE(original.istFeldGesetzt(0, felder[0].first.feldkennung, felder[0].first.lfdNr, felder[0].first.index));
}

TEST(SpeicherSteuerFallAufbau, KnotenEinesFallesDienenDemNaechsten) {
    using Vorrat = vemo::KnotenVorrat<std::pair<const FeldAdresse, vemo::VemoString>>;
    Vorrat v;
    // Taking more nodes than the list may hold empties it, whatever earlier tests left there.
    std::vector<Vorrat::value_type*> genommen;
    for (std::size_t i = 0; i <= Vorrat::kHoechstens; ++i) genommen.push_back(v.allocate(1));
    v.deallocate(genommen.back(), 1);
    auto* wieder = v.allocate(1);
    EXPECT_EQ(wieder, genommen.back()) << "the node just given back is handed out again";
    auto* mehrere = v.allocate(3);  // more than one node at once comes from the general allocator
    v.deallocate(mehrere, 3);
    for (auto* k : genommen) v.deallocate(k, 1);
    EXPECT_TRUE(Vorrat() == Vorrat());

    // Cases built one after the other keep their own fields.
    for (int fall = 0; fall < 50; ++fall) {
        SpeicherSteuerFall f;
        Felder felder;
        for (int i = 0; i < 60; ++i)
            felder.push_back({{std::to_string(3000000 + i), 1, 1}, std::to_string(fall * 100 + i)});
        f.setzeFelder(felder);
        bool gefunden = false;
        ASSERT_EQ(f.getFeldWert(gefunden, "3000059", 1, 1), std::to_string(fall * 100 + 59));
        ASSERT_EQ(f.felder().size(), 60u);
    }
}

// One object built anew case after case, with writes of the "plug-in" and by hand in between,
// answers every look-up as a fresh case built from the same fields, header and forms.
TEST(SpeicherSteuerFallAufbau, NeuAufbauenWieEinFrischerFall) {
    const Felder a = {{{"3006001", 1, 1}, "500.00"}, {{"3000901", 2, 1}, "x"}, {{"3009201", 1, 1}, "y"}};
    const Felder aNeueWerte = {{{"3009201", 1, 1}, "neu"}, {{"3006001", 1, 1}, ""}, {{"3000901", 2, 1}, "M\xFCller"}};
    const Felder b = {{{"3006001", 1, 1}, "1"}, {{"3105901", 1, 1}, "2"}};
    const Felder doppelt = {
        {{"3006001", 1, 1}, "erst"}, {{"3009201", 1, 1}, "z"}, {{"3006001", 1, 1}, "dann"}, {{"3000901", 2, 1}, "w"}};
    const Felder anders = {{{"3006001", 1, 1}, "a"}, {{"ABCDEFG", 1, 1}, "b"}, {{"3006002", 1, 1L << 20}, "c"}};
    // What happens to the case between two builds, as a check does it.
    enum Danach { kNichts, kPluginSchreibt, kPluginSchreibtNeueKennung, kVonHand, kVonHandEntfernt };
    const struct {
        const char* name;
        const Felder* felder;
        std::vector<std::string> vordrucke;
        Danach danach;
    } folge[] = {
        {"a", &a, {"USt2A"}, kPluginSchreibt},
        {"a wieder", &a, {"USt2A"}, kNichts},
        {"a mit neuen Werten", &aNeueWerte, {"USt2A"}, kPluginSchreibtNeueKennung},
        {"a nach neuer Kennung", &a, {"USt2A", "Anlage"}, kVonHand},
        {"a nach Feld von Hand", &a, {}, kPluginSchreibt},
        // The same list again after a field of it was removed by hand and one written anew: the
        // store's nodes of the list before are not all there any more.
        {"a vor Entfernen", &a, {"USt2A"}, kVonHandEntfernt},
        {"a nach Entfernen", &a, {"USt2A"}, kPluginSchreibt},
        {"b", &b, {"B", "A"}, kNichts},
        {"doppelt", &doppelt, {"A", "A"}, kPluginSchreibt},
        {"a nach doppelt", &a, {"USt2A"}, kPluginSchreibt},
        {"andere Kennungen", &anders, {}, kPluginSchreibt},
        {"andere Kennungen wieder", &anders, {}, kNichts},
        {"leer", nullptr, {}, kPluginSchreibt},
        {"a nach leer", &a, {"USt2A"}, kNichts},
    };
    // The second object is given the sorted packed addresses, as the fast case reader has them.
    SpeicherSteuerFall ist, mitFolge;
    int nr = 0;
    for (const auto& f : folge) {
        const Felder felder = f.felder != nullptr ? *f.felder : Felder{};
        vemo::Kopfdaten kopf;
        kopf.kopfNummer = std::to_string(++nr);
        kopf.bufaNummer = nr;
        const vemo::Fallkennung kennung(vemo::SteuerNummer("21" + std::to_string(nr)), "id" + std::to_string(nr), "",
                                        {}, {});
        ist.neuAufbauen(kopf, felder, f.vordrucke, kennung);
        SpeicherSteuerFall::FeldFolge gepackt;
        bool allePackbar = true;
        for (std::size_t i = 0; i < felder.size(); ++i) {
            std::uint64_t g = 0;
            allePackbar = allePackbar && SpeicherSteuerFall::packeAdresse(felder[i].first, g);
            gepackt.emplace_back(g, i);
        }
        std::sort(gepackt.begin(), gepackt.end());
        mitFolge.neuAufbauen(kopf, felder, f.vordrucke, kennung, allePackbar ? &gepackt : nullptr);
        SpeicherSteuerFall soll;
        soll.kopf() = kopf;
        soll.setzeFelder(felder);
        soll.setzeVordrucke(f.vordrucke);
        soll.setzeFallkennungDirekt(kennung);
        erwarteGleicheAntworten(ist, soll, gefragteKennungen(felder), f.name);
        erwarteGleicheAntworten(mitFolge, soll, gefragteKennungen(felder), std::string(f.name) + " (mit Folge)");
        EXPECT_TRUE(ist.schreibvorgaenge().empty()) << f.name;
        EXPECT_EQ(ist.getKopfNummer(), soll.getKopfNummer()) << f.name;
        EXPECT_EQ(ist.getBufaNummer(), soll.getBufaNummer()) << f.name;
        EXPECT_EQ(ist.getFallkennung().getIdNr1(), soll.getFallkennung().getIdNr1()) << f.name;
        for (const char* v : {"USt2A", "Anlage", "A", "B", "C"})
            EXPECT_EQ(ist.hatVordruck(vemo::VordruckId(v), 0), soll.hatVordruck(vemo::VordruckId(v), 0)) << f.name << v;
        switch (f.danach) {
            case kNichts: break;
            case kPluginSchreibt:
                // A field of the case written again, and a derived field added.
                for (SpeicherSteuerFall* c : {&ist, &mitFolge}) {
                    c->setFeldWert(vemo::FeldSchluessel(0, "3006001", 1, 1), "geschrieben", false);
                    c->setFeldWert(vemo::FeldSchluessel(0, "3009999", 1, 1), "abgeleitet", false);
                    c->setFeldWert(vemo::FeldSchluessel(0, "3009999", 1, 1), "abgeleitet 2", false);
                }
                break;
            case kPluginSchreibtNeueKennung:
                for (SpeicherSteuerFall* c : {&ist, &mitFolge}) {
                    c->setFeldWert(vemo::FeldSchluessel(0, "9999999", 3, 4), "abgeleitet", false);
                    c->setFeldWert(vemo::FeldSchluessel(0, "ABC", 1, 1), "anders", false);
                }
                break;
            case kVonHand:
                ist.setzeFeld("3000000", "von Hand");
                mitFolge.setzeFeld("3000000", "von Hand");
                break;
            case kVonHandEntfernt:
                // The field comes back in another node than its own (which a field in between took).
                for (SpeicherSteuerFall* c : {&ist, &mitFolge}) {
                    c->entferneFeld("3009201", 1, 1);
                    c->setzeFeld("3000000", "dazwischen");
                    c->setzeFeld("3009201", "von Hand");
                    c->entferneFeld("3000000", 1, 1);
                }
                break;
        }
    }
}

// A case built at once (setzeFelder), written by the plug-in and then built anew from the same
// list with its sorted packed addresses: the written field goes, and every field of the list is
// found again.
TEST(SpeicherSteuerFallAufbau, NeuAufbauenNachSetzeFelder) {
    const Felder felder = {{{"3006001", 1, 1}, "500.00"}, {{"3009201", 1, 1}, "y"}, {{"3000901", 2, 1}, "x"}};
    SpeicherSteuerFall::FeldFolge gepackt;
    for (std::size_t i = 0; i < felder.size(); ++i) {
        std::uint64_t g = 0;
        ASSERT_TRUE(SpeicherSteuerFall::packeAdresse(felder[i].first, g));
        gepackt.emplace_back(g, i);
    }
    std::sort(gepackt.begin(), gepackt.end());
    SpeicherSteuerFall ist;
    ist.setzeFelder(felder);
    ist.setFeldWert(vemo::FeldSchluessel(0, "3009999", 1, 1), "abgeleitet", false);
    ist.neuAufbauen(vemo::Kopfdaten(), felder, {}, vemo::Fallkennung(), &gepackt);
    SpeicherSteuerFall soll;
    soll.setzeFelder(felder);
    erwarteGleicheAntworten(ist, soll, gefragteKennungen(felder), "nach setzeFelder");
}

// The packed address: false outside its range, and for the others the order of the store.
TEST(SpeicherSteuerFallAufbau, PackeAdresse) {
    const FeldAdresse ausserhalb[] = {{"300600", 1, 1},
                                      {"30060011", 1, 1},
                                      {"300600/", 1, 1},
                                      {"30060:1", 1, 1},
                                      {"3006 01", 1, 1},
                                      {"a006001", 1, 1},
                                      {"3006001", -1, 1},
                                      {"3006001", 1, -1},
                                      {"3006001", 1L << 20, 1},
                                      {"3006001", 1, 1L << 20},
                                      {std::string("30\0"
                                                   "6001",
                                                   7),
                                       1, 1}};
    for (const FeldAdresse& a : ausserhalb) {
        std::uint64_t g = 0;
        EXPECT_FALSE(SpeicherSteuerFall::packeAdresse(a, g)) << a.feldkennung << "/" << a.index << "/" << a.lfdNr;
    }
    const std::vector<FeldAdresse> geordnet = {{"0000000", 0, 0},     {"0000000", 0, 1},
                                               {"0000000", 1, 0},     {"0000009", 1, 1},
                                               {"0000010", 1, 1},     {"3006001", 1, 1},
                                               {"3006001", 1, 99999}, {"3006001", 2, 1},
                                               {"3006002", 1, 1},     {"9999999", (1L << 20) - 1, (1L << 20) - 1}};
    std::uint64_t vorher = 0;
    for (std::size_t i = 0; i < geordnet.size(); ++i) {
        std::uint64_t g = 0;
        ASSERT_TRUE(SpeicherSteuerFall::packeAdresse(geordnet[i], g)) << geordnet[i].feldkennung;
        if (i > 0) {
            EXPECT_LT(vorher, g) << geordnet[i].feldkennung << "/" << geordnet[i].index;
        }
        vorher = g;
    }
}

}  // namespace
