// The batch scheduler on its own, over a fake transport whose workers check a line by echoing it
// and crash, hang or dawdle on marked lines, with a clock of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/batch_scheduler.h"
#include "core/worker_protocol.h"

namespace {

using tarvix_core::ArbeiterTransport;
using tarvix_core::ErgebnisSenke;
using tarvix_core::TransportEreignis;
using tarvix_core::Verteiler;
using tarvix_core::VerteilerOptionen;
using tarvix_core::ZeilenAntwort;
using tarvix_core::ZeilenAusgang;
using tarvix_core::ZeilenQuelle;

// The answer a fake worker (or the parent) gives a line.
std::string antwortText(long nr, const std::string& zeile) { return std::to_string(nr) + ":" + zeile; }

// The lines of a batch; "LANG" stands for a line longer than a case may be.
class Quelle : public ZeilenQuelle {
public:
    explicit Quelle(std::vector<std::string> zeilen) : zeilen_(std::move(zeilen)) {}
    bool naechste(std::string& zeile, bool& zuLang) override {
        if (pos_ == zeilen_.size()) return false;
        zuLang = zeilen_[pos_] == "LANG";
        zeile = zuLang ? std::string() : zeilen_[pos_];
        ++pos_;
        return true;
    }
    bool weitereBereit() override { return true; }
    std::size_t gelesen() const { return pos_; }

private:
    std::vector<std::string> zeilen_;
    std::size_t pos_ = 0;
};

// Collects the answers in the order given; a slow reader takes the clock forward at each line.
class Senke : public ErgebnisSenke {
public:
    bool zeile(long nummer, const ZeilenAusgang& a) override {
        nummern.push_back(nummer);
        texte.push_back(a.json);
        if (uhr != nullptr) *uhr += lesedauer;
        return true;
    }
    bool warten() override { return true; }
    std::vector<long> nummern;
    std::vector<std::string> texte;
    long* uhr = nullptr;
    long lesedauer = 0;
};

// Workers that answer every line "N:text" and flush at the end of each piece, as the real ones do.
// "ABSTURZ" ends the worker when it comes to the line, "HAENGT" keeps it from ever answering, a
// worker in langsam answers each piece only after that many waits.
class FakeTransport : public ArbeiterTransport {
public:
    struct Arbeiter {
        bool laeuft = false;
        std::string eingang;
        bool haengt = false;
        bool absturz = false;   // ended by a crash, not yet reported
        bool getoetet = false;  // ended by beende, not yet reported
        int gewartet = 0;
        std::string grund;
    };

    bool starte(std::size_t i) override {
        if (starts >= startErlaubt) return false;
        ++starts;
        if (i >= arbeiter.size()) arbeiter.resize(i + 1);
        arbeiter[i] = Arbeiter();
        arbeiter[i].laeuft = true;
        return true;
    }
    std::string startFehler() override { return "no more processes"; }
    void sende(std::size_t i, const char* bytes, std::size_t n) override {
        if (arbeiter[i].laeuft) arbeiter[i].eingang.append(bytes, n);
        gesendet.append(bytes, n);
    }
    void warte(int, long ms, std::vector<TransportEreignis>& ereignisse) override {
        ++wartezuege;
        kopien.clear();
        bool zaehlt = false;  // a slow worker counts the waits until it answers
        for (std::size_t i = 0; i < arbeiter.size(); ++i) {
            Arbeiter& a = arbeiter[i];
            if (!a.laeuft) continue;
            if (a.getoetet || a.absturz) {
                a.laeuft = false;
                a.grund = a.getoetet ? "killed" : "crashed";
                TransportEreignis e;
                e.arbeiter = i;
                e.ende = true;
                ereignisse.push_back(std::move(e));
                continue;
            }
            if (a.haengt) continue;
            const auto p = langsam.find(i);
            if (p != langsam.end() && !a.eingang.empty() && ++a.gewartet < p->second) {
                zaehlt = true;
                continue;
            }
            a.gewartet = 0;
            std::string daten;
            if (pruefeStueck(a, daten) || !daten.empty()) {
                TransportEreignis e;
                e.arbeiter = i;
                kopien.push_back(std::move(daten));
                e.daten = kopien.back();
                e.ende = a.absturz;
                if (a.absturz) {
                    a.laeuft = false;
                    a.grund = "crashed";
                }
                ereignisse.push_back(std::move(e));
            }
        }
        // Nothing happened: the time passes that the scheduler would wait.
        if (ereignisse.empty() && !zaehlt) {
            ASSERT_GE(ms, 0) << "the scheduler waits for ever with nothing to come";
            uhr += ms;
        }
    }
    void beende(std::size_t i) override {
        if (arbeiter[i].laeuft) arbeiter[i].getoetet = true;
    }
    std::string abschluss(std::size_t i, int& signal) override {
        ++abschluesse;
        signal = arbeiter[i].grund == "crashed" ? 11 : 0;
        return "worker ended: " + arbeiter[i].grund;
    }
    void schliesseAlle() override {
        for (Arbeiter& a : arbeiter) a.laeuft = false;
    }
    long jetztMs() override { return uhr; }

    std::vector<Arbeiter> arbeiter;
    std::map<std::size_t, int> langsam;
    int starts = 0, startErlaubt = 1000, abschluesse = 0;
    long uhr = 0;
    long wartezuege = 0;
    std::string gesendet;
    std::deque<std::string> kopien;  // the bytes of the events of the last wait
    // A worker sends the answers waiting after every this many lines (as a real one does when 64
    // KiB wait), else at the end of the piece only; a crash loses those not sent.
    std::size_t sendetAlle = 0;
    std::map<std::string, int> geprueft;  // how often each line was checked

private:
    // Checks the first whole piece in the worker's input; false when there is none. A crash
    // loses the piece's answers, which the worker had not sent yet.
    bool pruefeStueck(Arbeiter& a, std::string& daten) {
        const std::size_t kopfEnde = a.eingang.find('\n');
        if (kopfEnde == std::string::npos) return false;
        long erste = 0, anzahl = 0;
        EXPECT_EQ(std::sscanf(a.eingang.c_str(), "S %ld %ld", &erste, &anzahl), 2);
        std::vector<std::string> zeilen;
        std::size_t pos = kopfEnde + 1;
        for (long z = 0; z < anzahl; ++z) {
            const std::size_t ende = a.eingang.find('\n', pos);
            if (ende == std::string::npos) return false;
            zeilen.push_back(a.eingang.substr(pos, ende - pos));
            pos = ende + 1;
        }
        a.eingang.erase(0, pos);
        std::size_t gesendetBis = 0;  // of daten, sent on before the end of the piece
        for (std::size_t z = 0; z < zeilen.size(); ++z) {
            if (zeilen[z] == "ABSTURZ") {
                a.absturz = true;
                daten.resize(gesendetBis);
                return true;
            }
            if (zeilen[z] == "HAENGT") {
                a.haengt = true;
                daten.clear();
                return false;
            }
            ZeilenAntwort antwort;
            antwort.ausgang = {zeilen[z] == "FEHLER" ? 1 : 0, antwortText(erste + static_cast<long>(z), zeilen[z])};
            antwort.schreibvorgaenge = "W" + zeilen[z];
            tarvix_core::haengeAntwortAn(daten, antwort);
            ++geprueft[zeilen[z]];
            if (sendetAlle > 0 && (z + 1) % sendetAlle == 0) gesendetBis = daten.size();
        }
        return true;
    }
};

struct Lauf {
    int status = -1;
    Senke senke;
    std::vector<long> angewandt;  // line numbers in the order their writes were applied
    std::vector<std::string> vorgaenge;
    std::vector<long> selbstGeprueft;
};

Lauf laufe(FakeTransport& t, const std::vector<std::string>& zeilen, VerteilerOptionen o = {}) {
    Lauf l;
    Quelle q(zeilen);
    if (o.arbeiter == 1) o.arbeiter = 3;
    Verteiler v(
        o, t, q, l.senke,
        [&l](long nr, const std::string& zeile) {
            l.selbstGeprueft.push_back(nr);
            return ZeilenAusgang{0, antwortText(nr, zeile)};
        },
        [&l](long nr, ZeilenAntwort& a) {
            l.angewandt.push_back(nr);
            l.vorgaenge.push_back(a.schreibvorgaenge);
        });
    l.status = v.lauf();
    return l;
}

std::vector<std::string> faelle(std::size_t n) {
    std::vector<std::string> z;
    for (std::size_t i = 1; i <= n; ++i) z.push_back("fall" + std::to_string(i));
    return z;
}

// Every line answered once, in input order, by the fake check, except those in fehler, which
// carry the error line with that reason.
void pruefeAusgabe(const Lauf& l, const std::vector<std::string>& zeilen, const std::map<long, std::string>& fehler) {
    ASSERT_EQ(l.senke.texte.size(), zeilen.size());
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const long nr = static_cast<long>(i + 1);
        EXPECT_EQ(l.senke.nummern[i], nr);
        const auto f = fehler.find(nr);
        if (f != fehler.end())
            EXPECT_EQ(l.senke.texte[i], tarvix_core::fehlerZeile(nr, f->second)) << "line " << nr;
        else
            EXPECT_EQ(l.senke.texte[i], antwortText(nr, zeilen[i])) << "line " << nr;
    }
    for (std::size_t i = 0; i < l.angewandt.size(); ++i) EXPECT_EQ(l.angewandt[i], static_cast<long>(i + 1));
}

TEST(Verteiler, JedeZeileEinmalInEingabefolge) {
    FakeTransport t;
    const auto zeilen = faelle(500);
    const Lauf l = laufe(t, zeilen);
    EXPECT_EQ(l.status, 0);
    pruefeAusgabe(l, zeilen, {});
    // The writes of each line travel with it and are applied in input order.
    ASSERT_EQ(l.vorgaenge.size(), zeilen.size());
    for (std::size_t i = 0; i < zeilen.size(); ++i) EXPECT_EQ(l.vorgaenge[i], "W" + zeilen[i]);
    EXPECT_TRUE(l.selbstGeprueft.empty());
}

// A crash at every position of the first two pieces (a piece holds up to 64 lines): only that
// line gets the error line, every other line its answer, and its worker is replaced.
TEST(Verteiler, AbsturzAnJederStelleKostetNurSeineZeile) {
    for (std::size_t p = 1; p <= 130; ++p) {
        FakeTransport t;
        auto zeilen = faelle(130);
        zeilen[p - 1] = "ABSTURZ";
        const Lauf l = laufe(t, zeilen);
        SCOPED_TRACE("crash in line " + std::to_string(p));
        EXPECT_EQ(l.status, 2);
        pruefeAusgabe(l, zeilen, {{static_cast<long>(p), "worker ended: crashed"}});
        // The piece's other lines were checked again one by one, each crash cost one worker.
        EXPECT_EQ(t.abschluesse, 2);
    }
}

// A crash in the middle of a piece: the answers the worker had sent are kept and their lines not
// sent again; the rest of the piece is sent again, each line alone, and each line after the
// crash is checked exactly once; every line's writes are applied once, in input order.
TEST(Verteiler, AbsturzMittenImStueck) {
    for (std::size_t sendetAlle : {0u, 10u}) {
        SCOPED_TRACE("answers sent every " + std::to_string(sendetAlle) + " lines");
        FakeTransport t;
        t.sendetAlle = sendetAlle;
        auto zeilen = faelle(200);
        zeilen[36] = "ABSTURZ";           // line 37, in the middle of the first piece
        const Lauf l = laufe(t, zeilen);  // three workers
        EXPECT_EQ(l.status, 2);
        pruefeAusgabe(l, zeilen, {{37, "worker ended: crashed"}});
        ASSERT_EQ(l.vorgaenge.size(), zeilen.size());
        for (std::size_t i = 0; i < zeilen.size(); ++i)
            EXPECT_EQ(l.vorgaenge[i], i == 36 ? "" : "W" + zeilen[i]);  // the crashed line made none
        const auto gesendet = [&t](const std::string& z) {
            std::size_t n = 0;
            for (std::size_t p = t.gesendet.find("\n" + z + "\n"); p != std::string::npos;
                 p = t.gesendet.find("\n" + z + "\n", p + 1))
                ++n;
            return n;
        };
        const std::size_t behalten = sendetAlle == 0 ? 0 : 30;  // lines 1-30 were answered before
        for (std::size_t nr = 1; nr <= zeilen.size(); ++nr) {
            const std::string& z = zeilen[nr - 1];
            SCOPED_TRACE("line " + std::to_string(nr));
            if (nr == 37) {
                EXPECT_GE(gesendet(z), 2u);  // in its piece, then alone: it crashed both times
            } else if (nr <= behalten) {
                EXPECT_EQ(gesendet(z), 1u);  // answered before the crash: not sent again
                EXPECT_EQ(t.geprueft[z], 1);
            } else if (nr <= 64) {
                EXPECT_GE(gesendet(z), 2u);
                // Before the crash its answer was lost with the worker; after it, it was never checked.
                EXPECT_EQ(t.geprueft[z], nr < 37 ? 2 : 1);
            } else {
                // The other pieces (one waited behind the crashed one and went to another worker).
                EXPECT_EQ(t.geprueft[z], 1);
            }
        }
    }
}

TEST(Verteiler, AbstuerzeHintereinanderUndAmEnde) {
    struct Fall {
        const char* name;
        std::vector<std::size_t> abstuerze;
        std::size_t zeilen;
    };
    const std::vector<Fall> tabelle = {
        {"two in a row", {5, 6}, 40},      {"the last line", {40}, 40},
        {"the only line", {1}, 1},         {"every line of a piece", {1, 2, 3, 4}, 4},
        {"first and last", {1, 100}, 100},
    };
    for (const Fall& f : tabelle) {
        SCOPED_TRACE(f.name);
        FakeTransport t;
        auto zeilen = faelle(f.zeilen);
        std::map<long, std::string> fehler;
        for (std::size_t p : f.abstuerze) {
            zeilen[p - 1] = "ABSTURZ";
            fehler[static_cast<long>(p)] = "worker ended: crashed";
        }
        const Lauf l = laufe(t, zeilen);
        EXPECT_EQ(l.status, 2);
        pruefeAusgabe(l, zeilen, fehler);
    }
}

// One worker answers only every 50th time the parent looks: the others take more pieces, and the
// output still comes in input order.
TEST(Verteiler, LangsamerArbeiter) {
    FakeTransport t;
    t.langsam[0] = 50;
    const auto zeilen = faelle(400);
    VerteilerOptionen o;
    o.arbeiter = 3;
    o.zeitLimitMs = 0;
    const Lauf l = laufe(t, zeilen, o);
    EXPECT_EQ(l.status, 0);
    pruefeAusgabe(l, zeilen, {});
}

// A reader that takes long for each line costs no worker its life, though a time limit is set.
TEST(Verteiler, LangsamerLeser) {
    FakeTransport t;
    const auto zeilen = faelle(200);
    VerteilerOptionen o;
    o.arbeiter = 3;
    o.zeitLimitMs = 1000;
    Lauf l;
    l.senke.uhr = &t.uhr;
    l.senke.lesedauer = 5000;
    Quelle q(zeilen);
    Verteiler v(
        o, t, q, l.senke,
        [](long, const std::string&) {
            return ZeilenAusgang{2, "unexpected"};
        },
        [](long, ZeilenAntwort&) {});
    EXPECT_EQ(v.lauf(), 0);
    pruefeAusgabe(l, zeilen, {});
    EXPECT_EQ(t.abschluesse, 0);
}

// A worker that never answers is ended after the time limit; its line gets the error line, the
// piece's other lines are checked again.
TEST(Verteiler, ArbeiterAntwortetNie) {
    FakeTransport t;
    auto zeilen = faelle(50);
    zeilen[9] = "HAENGT";
    VerteilerOptionen o;
    o.arbeiter = 2;
    o.zeitLimitMs = 250;
    const Lauf l = laufe(t, zeilen, o);
    EXPECT_EQ(l.status, 2);
    pruefeAusgabe(l, zeilen, {{10, "the worker process checking this line did not answer within 250 ms"}});
    EXPECT_EQ(t.abschluesse, 2);  // the piece's worker, then the one that had the line alone
}

// Lines too long to be a case are answered by the parent in their place: at a piece's start, in
// its middle, one after the other, at the end.
TEST(Verteiler, UeberlangeZeilen) {
    FakeTransport t;
    auto zeilen = faelle(80);
    std::map<long, std::string> fehler;
    for (std::size_t p : {1, 17, 18, 33, 80}) {
        zeilen[p - 1] = "LANG";
        fehler[static_cast<long>(p)] = tarvix_core::zuLangText();
    }
    const Lauf l = laufe(t, zeilen);
    EXPECT_EQ(l.status, 2);
    ASSERT_EQ(l.senke.texte.size(), zeilen.size());
    for (const auto& [nr, grund] : fehler) EXPECT_EQ(l.senke.texte[nr - 1], tarvix_core::fehlerZeile(nr, grund));
    EXPECT_EQ(l.senke.texte[1], antwortText(2, "fall2"));
    EXPECT_EQ(l.senke.texte[78], antwortText(79, "fall79"));
    // A long line is never sent to a worker.
    EXPECT_EQ(t.gesendet.find("\n\n"), std::string::npos);
}

// After a crash no worker can be started again: the rest of the batch is checked in the parent,
// in input order, and no line is lost.
TEST(Verteiler, PrueftImElternprozessWennKeinArbeiterStartet) {
    FakeTransport t;
    t.startErlaubt = 1;
    auto zeilen = faelle(100);
    zeilen[39] = "ABSTURZ";
    VerteilerOptionen o;
    o.arbeiter = 1;
    Lauf l;
    Quelle q(zeilen);
    Verteiler v(
        o, t, q, l.senke,
        [&l](long nr, const std::string& zeile) {
            l.selbstGeprueft.push_back(nr);
            return ZeilenAusgang{0, antwortText(nr, zeile)};
        },
        [](long, ZeilenAntwort&) {});
    EXPECT_EQ(v.lauf(), 0);
    // The crashing line, checked here, gives the fake check's answer: the parent does not crash.
    pruefeAusgabe(l, zeilen, {});
    ASSERT_FALSE(l.selbstGeprueft.empty());
    EXPECT_EQ(l.selbstGeprueft.front(), 1);  // the crashed piece's lines (up to 64), from its first on
    EXPECT_EQ(l.selbstGeprueft.back(), 100);
}

TEST(Verteiler, KeinArbeiterZuBeginn) {
    FakeTransport t;
    t.startErlaubt = 2;
    VerteilerOptionen o;
    o.arbeiter = 3;
    Senke s;
    Quelle q(faelle(10));
    Verteiler v(
        o, t, q, s,
        [](long, const std::string&) {
            return ZeilenAusgang{0, ""};
        },
        [](long, ZeilenAntwort&) {});
    EXPECT_EQ(v.lauf(), 2);
    EXPECT_EQ(v.startFehler(), "no more processes");
    EXPECT_TRUE(s.texte.empty());
    EXPECT_EQ(q.gelesen(), 0u);
}

// The memory of a batch does not grow with its length: the lines read ahead of the output are
// bounded while one slow worker holds the front.
TEST(Verteiler, VorausGelesenBegrenzt) {
    FakeTransport t;
    const auto zeilen = faelle(20000);
    VerteilerOptionen o;
    o.arbeiter = 3;
    Quelle q(zeilen);
    std::size_t hoechstens = 0;
    // The sink sees how far the source is ahead of it.
    struct Zaehler : Senke {
        Quelle* q = nullptr;
        std::size_t* hoechstens = nullptr;
        bool zeile(long n, const ZeilenAusgang& a) override {
            *hoechstens = std::max(*hoechstens, q->gelesen() - static_cast<std::size_t>(n));
            return Senke::zeile(n, a);
        }
    } z;
    z.q = &q;
    z.hoechstens = &hoechstens;
    t.langsam[0] = 20;
    Verteiler v(
        o, t, q, z,
        [](long, const std::string&) {
            return ZeilenAusgang{0, ""};
        },
        [](long, ZeilenAntwort&) {});
    EXPECT_EQ(v.lauf(), 0);
    EXPECT_EQ(z.texte.size(), zeilen.size());
    EXPECT_LE(hoechstens, 3u * 32u * 64u);
}

// A pool: each request a piece of its own, numbered 1 in its document, answered as it comes; a
// hanging request costs only itself.
TEST(Verteiler, OhneOrdnungFuerEinenPool) {
    FakeTransport t;
    t.langsam[0] = 3;
    auto zeilen = faelle(30);
    zeilen[4] = "HAENGT";
    zeilen[7] = "ABSTURZ";
    VerteilerOptionen o;
    o.arbeiter = 3;
    o.zeitLimitMs = 100;
    o.ungeordnet = true;
    Lauf l;
    Quelle q(zeilen);
    std::map<long, ZeilenAntwort::Herkunft> herkunft;
    Verteiler v(
        o, t, q, l.senke,
        [](long, const std::string&) {
            return ZeilenAusgang{2, "unexpected"};
        },
        [&herkunft](long nr, ZeilenAntwort& a) { herkunft[nr] = a.herkunft; });
    EXPECT_EQ(v.lauf(), 2);
    ASSERT_EQ(l.senke.texte.size(), zeilen.size());
    std::map<long, std::string> je;
    for (std::size_t i = 0; i < l.senke.texte.size(); ++i) je[l.senke.nummern[i]] = l.senke.texte[i];
    ASSERT_EQ(je.size(), zeilen.size());
    EXPECT_EQ(je[5], tarvix_core::fehlerZeile(1, "the worker process checking this line did not answer within 100 ms"));
    EXPECT_EQ(herkunft[5], ZeilenAntwort::Herkunft::ZuLangsam);
    EXPECT_EQ(je[8], tarvix_core::fehlerZeile(1, "worker ended: crashed"));
    EXPECT_EQ(herkunft[8], ZeilenAntwort::Herkunft::Abgestuerzt);
    // Every other request has its own answer, also one that waited in the input of the worker
    // that hung or crashed before it: it was handed out again.
    for (long nr = 1; nr <= static_cast<long>(zeilen.size()); ++nr) {
        if (nr == 5 || nr == 8) continue;
        EXPECT_EQ(je[nr], antwortText(1, "fall" + std::to_string(nr))) << "request " << nr;
        EXPECT_EQ(herkunft[nr], ZeilenAntwort::Herkunft::Geprueft) << "request " << nr;
    }
    // Answered as they came: the slow worker's requests come after later ones.
    EXPECT_FALSE(std::is_sorted(l.senke.nummern.begin(), l.senke.nummern.end()));
}

}  // namespace
