// How fast a validation and a batch are: the plug-in's validate in process on a case built once,
// the case reader alone, one batch line in process, the first check of a new process against the
// later ones, tarvix-check --batch as a program with one and with several worker processes, and a
// single-file run beside `true`. bench/table.py turns the results into the table of
// `make bench`.
//
// Environment: TARVIX_BENCH_ZEILEN (lines of the program batch per worker, default 20000) and
// TARVIX_BENCH_SPEICHER_ZEILEN (lines piped through the memory run, default 1000000).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/batch.h"
#include "core/case_reader.h"
#include "core/check_run.h"
#include "core/json_reader.h"
#include "core/plugin_host.h"
#include "platform/vemoutil/ini_config.h"

extern char** environ;

namespace {

using tarvix_core::Falldaten;

const std::string kEingaben = TARVIX_BENCH_EINGABEN;

std::string lies(const std::string& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw std::runtime_error(pfad + ": cannot be read");
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

// A case file as one batch line.
std::string alsZeile(const std::string& datei) { return nlohmann::json::parse(lies(kEingaben + "/" + datei)).dump(); }

std::vector<std::string> vorlagenZeilen() {
    std::vector<std::string> z;
    std::istringstream ein(lies(kEingaben + "/batch_template.jsonl"));
    for (std::string zeile; std::getline(ein, zeile);) z.push_back(zeile);
    return z;
}

long umgebungsZahl(const char* name, long vorgabe) {
    const char* w = std::getenv(name);
    return w != nullptr && *w != '\0' ? std::strtol(w, nullptr, 10) : vorgabe;
}

// The plug-in loaded once, as tarvix-check loads it, with an in-memory configuration.
struct Umgebung {
    Umgebung() : host(std::make_unique<tarvix_core::PluginHost>(TARVIX_PLUGIN_PFAD)) {
        vemo::service::UtilServiceFactory::setKonfigurationsService(&konfiguration);
    }
    vemo::IniKonfiguration konfiguration;
    std::unique_ptr<tarvix_core::PluginHost> host;
};

Umgebung& umgebung() {
    static Umgebung u;
    return u;
}

struct Fall {
    const char* name;
    const char* datei;
};
constexpr Fall kFaelle[] = {
    {"a_2009_typisch", "case_a.json"},
    {"b_2007_formal", "case_b.json"},
    {"c_alle_regelfelder", "case_c.json"},
};

// ---- in process ----

enum class Zuruecksetzen {
    kNurProtokolle,  // the same case again: collector and write logs cleared
    kFrischeKopie,   // the case copied back from the one built from the file before every run
};

// One validation per iteration on a case built once. Every run must give the result of the first
// run on a fresh case, or the measure would be of some other work.
void validierung(benchmark::State& state, const char* datei, Zuruecksetzen art) {
    Umgebung& u = umgebung();
    const Falldaten daten = tarvix_core::leseFall(tarvix_core::leseJson(lies(kEingaben + "/" + datei)));
    vemo::SpeicherSteuerFall vorlage;
    tarvix_core::baueFall(daten, vorlage);
    vemo::service::ValidierungsService& dienst = u.host->dienstFuer(daten.unterfallart, daten.zeitraum);

    vemo::SpeicherSteuerFall fall(vorlage);
    vemo::PruefErgebnisImpl ergebnis;
    const int erwartet = dienst.validate(fall, daten.unterfallart, daten.zeitraum, ergebnis, nullptr, nullptr);
    const std::size_t meldungen = ergebnis.getAnzahlMeldungen();
    const std::size_t schreibvorgaenge = fall.anzahlSchreibvorgaenge();

    for (auto _ : state) {
        if (art == Zuruecksetzen::kFrischeKopie)
            fall = vorlage;
        else
            fall.schreibvorgaengeLeeren();
        ergebnis.leeren();
        u.konfiguration.schreibvorgaengeLeeren();
        const int r = dienst.validate(fall, daten.unterfallart, daten.zeitraum, ergebnis, nullptr, nullptr);
        benchmark::DoNotOptimize(r);
        if (r != erwartet || ergebnis.getAnzahlMeldungen() != meldungen ||
            (art == Zuruecksetzen::kFrischeKopie && fall.anzahlSchreibvorgaenge() != schreibvorgaenge)) {
            state.SkipWithError("a repeated validation gave another result than the first");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["felder"] = static_cast<double>(vorlage.felder().size());
    state.counters["meldungen"] = static_cast<double>(meldungen);
    state.counters["schreibvorgaenge"] = static_cast<double>(schreibvorgaenge);
}

// What the fresh copy of kFrischeKopie costs on its own.
void nurKopie(benchmark::State& state, const char* datei) {
    const Falldaten daten = tarvix_core::leseFall(tarvix_core::leseJson(lies(kEingaben + "/" + datei)));
    vemo::SpeicherSteuerFall vorlage;
    tarvix_core::baueFall(daten, vorlage);
    vemo::SpeicherSteuerFall fall(vorlage);
    for (auto _ : state) {
        fall = vorlage;
        benchmark::DoNotOptimize(fall.felder().size());
    }
    state.SetItemsProcessed(state.iterations());
}

// The case reader alone: bytes of one line to the case as read (JSON syntax and the case's keys),
// into one Falldaten used again, as a batch reads.
void jsonLesen(benchmark::State& state, const char* datei) {
    const std::string zeile = alsZeile(datei);
    Falldaten d;
    for (auto _ : state) {
        tarvix_core::leseFallText(zeile, d);
        benchmark::DoNotOptimize(d.felder.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(zeile.size()));
}

// The strict reader on nlohmann-json, which gives the words of every refusal, as leseFallText
// runs it.
void strengLesen(benchmark::State& state, const char* datei) {
    const std::string zeile = alsZeile(datei);
    for (auto _ : state) {
        Falldaten d = tarvix_core::leseFall(tarvix_core::leseJsonWert(zeile));
        benchmark::DoNotOptimize(d.felder.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(zeile.size()));
}

// nlohmann-json's own parser on the same line, for comparison.
void nurJsonSyntax(benchmark::State& state, const char* datei) {
    const std::string zeile = alsZeile(datei);
    for (auto _ : state) {
        nlohmann::json d = nlohmann::json::parse(zeile);
        benchmark::DoNotOptimize(d.size());
    }
    state.SetItemsProcessed(state.iterations());
}

// One batch line in process: read, build, check, write the result document.
void batchZeile(benchmark::State& state, const char* datei) {
    Umgebung& u = umgebung();
    const std::string zeile = alsZeile(datei);
    for (auto _ : state) {
        tarvix_core::ZeilenAusgang a = tarvix_core::bearbeiteZeile(1, zeile, *u.host, u.konfiguration);
        benchmark::DoNotOptimize(a.json.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The result line of one checked case, as the batch writes it.
void ergebnisSchreiben(benchmark::State& state, const char* datei) {
    Umgebung& u = umgebung();
    const Falldaten daten = tarvix_core::leseFall(tarvix_core::leseJson(lies(kEingaben + "/" + datei)));
    const auto e = tarvix_core::pruefe(*u.host, u.konfiguration, daten);
    for (auto _ : state) {
        std::string s = tarvix_core::ergebnisZeile(*e, 1);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The same through the JSON document (the single case's --format json).
void ergebnisDokument(benchmark::State& state, const char* datei) {
    Umgebung& u = umgebung();
    const Falldaten daten = tarvix_core::leseFall(tarvix_core::leseJson(lies(kEingaben + "/" + datei)));
    const auto e = tarvix_core::pruefe(*u.host, u.konfiguration, daten);
    for (auto _ : state) {
        std::string s =
            tarvix_core::ergebnisDokument(*e, 1).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Building the case from what was read (the first part of every batch line after reading).
void fallBauen(benchmark::State& state, const char* datei) {
    const Falldaten daten = tarvix_core::leseFall(tarvix_core::leseJson(lies(kEingaben + "/" + datei)));
    for (auto _ : state) {
        vemo::SpeicherSteuerFall fall;
        tarvix_core::baueFall(daten, fall);
        benchmark::DoNotOptimize(fall.felder().size());
    }
    state.SetItemsProcessed(state.iterations());
}

// The template's mix, line after line: reading alone and the whole line.
void vorlageLesen(benchmark::State& state) {
    const std::vector<std::string> zeilen = vorlagenZeilen();
    std::size_t i = 0;
    Falldaten d;
    for (auto _ : state) {
        try {
            tarvix_core::leseFallText(zeilen[i], d);
            benchmark::DoNotOptimize(d.felder.data());
        } catch (const std::exception&) {
        }
        i = (i + 1) % zeilen.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void vorlageZeile(benchmark::State& state) {
    Umgebung& u = umgebung();
    const std::vector<std::string> zeilen = vorlagenZeilen();
    std::size_t i = 0;
    for (auto _ : state) {
        tarvix_core::ZeilenAusgang a =
            tarvix_core::bearbeiteZeile(static_cast<long>(i + 1), zeilen[i], *u.host, u.konfiguration);
        benchmark::DoNotOptimize(a.json.data());
        i = (i + 1) % zeilen.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- tarvix-check as a program ----

long batchZeilen() {
    static const long n = umgebungsZahl("TARVIX_BENCH_ZEILEN", 20000);
    return n;
}

// Batch files written by this process, removed when it ends.
std::vector<std::string>& geschriebeneDateien() {
    static std::vector<std::string> dateien;
    return dateien;
}

// A batch file of that many lines, the given lines repeated.
std::string schreibeBatchDatei(const std::vector<std::string>& zeilen, long anzahl) {
    const char* tmp = std::getenv("TMPDIR");
    std::string muster = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarvix-bench-XXXXXX";
    std::vector<char> p(muster.begin(), muster.end());
    p.push_back('\0');
    const int fd = ::mkstemp(p.data());
    if (fd < 0) throw std::runtime_error("cannot create the batch file");
    std::FILE* f = ::fdopen(fd, "wb");
    for (long i = 0; i < anzahl; ++i) {
        const std::string& z = zeilen[static_cast<std::size_t>(i) % zeilen.size()];
        std::fwrite(z.data(), 1, z.size(), f);
        std::fputc('\n', f);
    }
    std::fclose(f);
    if (geschriebeneDateien().empty())
        std::atexit([] {
            for (const auto& pfad : geschriebeneDateien()) ::unlink(pfad.c_str());
        });
    geschriebeneDateien().emplace_back(p.data());
    return geschriebeneDateien().back();
}

// The template repeated to a batch file of that many lines, written once per process.
const std::string& batchDatei(long anzahl) {
    static std::map<long, std::string> dateien;
    auto it = dateien.find(anzahl);
    if (it == dateien.end()) it = dateien.emplace(anzahl, schreibeBatchDatei(vorlagenZeilen(), anzahl)).first;
    return it->second;
}

// The typical return (a) on every line: the batch of returns that pass.
const std::string& batchDateiTypisch() {
    static const std::string pfad = schreibeBatchDatei({alsZeile("case_a.json")}, batchZeilen());
    return pfad;
}

const std::string& batchDatei() { return batchDatei(batchZeilen()); }

struct ProgrammLauf {
    int status = -1;
    long maxRssKb = 0;  // of the program and its worker processes, the largest one
};

// Runs a program (tarvix-check, or another one found on PATH) with standard output to /dev/null;
// standard input from eingabeFd when >= 0.
pid_t starteProgramm(const std::vector<std::string>& argumente, int eingabeFd,
                     const std::string& programm = TARVIX_CHECK_PFAD) {
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    if (eingabeFd >= 0) posix_spawn_file_actions_adddup2(&a, eingabeFd, 0);
    posix_spawn_file_actions_addopen(&a, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> alle = {programm};
    alle.insert(alle.end(), argumente.begin(), argumente.end());
    std::vector<char*> argv;
    for (auto& s : alle) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, programm.c_str(), &a, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&a);
    return pid;
}

ProgrammLauf warte(pid_t pid) {
    ProgrammLauf l;
    int s = 0;
    struct rusage ru {};
    if (::wait4(pid, &s, 0, &ru) == pid) {
        l.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        l.maxRssKb = ru.ru_maxrss;  // the child's tree: Linux keeps the largest of its reaped children
    }
    return l;
}

// Runs tarvix-check to its end; its wall time in seconds, or a negative number when it did not end
// normally (status 1 or 2: the template holds returns with errors and a few unusable lines).
double programmZeit(const std::vector<std::string>& argumente, long& rss,
                    const std::string& programm = TARVIX_CHECK_PFAD) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = starteProgramm(argumente, -1, programm);
    const ProgrammLauf l = pid < 0 ? ProgrammLauf{} : warte(pid);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rss = std::max(rss, l.maxRssKb);
    return l.status < 0 || l.status > 2 ? -1.0 : t;
}

// tarvix-check --batch FILE --jobs N, wall time per line. The file has N times the lines of one
// process's batch, so every worker has as much to do as the single process. For N > 1 every
// iteration first runs one process on one worker's share: the counter "gepaart" is the speed-up
// against that run (median of the iterations). This machine's speed drifts from minute to minute,
// and the rows of the table are measured minutes apart; the run right before sees nearly the same
// machine.
void programmBatch(benchmark::State& state) {
    const long n = state.range(0);
    const long zeilen = batchZeilen() * n;
    const std::string& datei = batchDatei(zeilen);
    const std::string& einzeln = batchDatei();
    const std::string jobs = std::to_string(n);
    long rss = 0, rssEinzeln = 0;
    std::vector<double> faktoren;
    for (auto _ : state) {
        const double t1 = n > 1 ? programmZeit({"--batch", einzeln}, rssEinzeln) : 0.0;
        const double t = programmZeit({"--batch", datei, "--jobs", jobs}, rss);
        if (t1 < 0 || t < 0) {
            state.SkipWithError("tarvix-check did not end normally");
            break;
        }
        state.SetIterationTime(t);
        if (n > 1) faktoren.push_back((t1 / static_cast<double>(batchZeilen())) / (t / static_cast<double>(zeilen)));
    }
    state.SetItemsProcessed(state.iterations() * zeilen);
    state.counters["jobs"] = static_cast<double>(n);
    state.counters["zeilen"] = static_cast<double>(zeilen);
    state.counters["max_rss_mb"] = static_cast<double>(rss) / 1024.0;
    if (!faktoren.empty()) {
        std::sort(faktoren.begin(), faktoren.end());
        state.counters["gepaart"] = faktoren[faktoren.size() / 2];
    }
}

// jq -c . over the same batch file: reading and writing the same JSON lines without checking
// anything, the measure the batch is held to. Every iteration runs tarvix-check --batch on the
// file right before; the counter "gepaart" is the median of the ratio tarvix-check / jq of
// those pairs, measured on nearly the same machine.
void programmJq(benchmark::State& state) {
    const std::string& datei = batchDatei();
    long rss = 0;
    std::vector<double> verhaeltnisse;
    for (auto _ : state) {
        const double tarvix = programmZeit({"--batch", datei}, rss);
        const double jq = programmZeit({"-c", ".", datei}, rss, "jq");
        if (tarvix < 0 || jq < 0) {
            state.SkipWithError("tarvix-check or jq did not end normally (is jq installed?)");
            break;
        }
        state.SetIterationTime(jq);
        verhaeltnisse.push_back(tarvix / jq);
    }
    state.SetItemsProcessed(state.iterations() * batchZeilen());
    state.counters["zeilen"] = static_cast<double>(batchZeilen());
    if (!verhaeltnisse.empty()) {
        std::sort(verhaeltnisse.begin(), verhaeltnisse.end());
        state.counters["gepaart"] = verhaeltnisse[verhaeltnisse.size() / 2];
    }
}

// tarvix-check --batch on the typical return (a) on every line: the cost of a line end to end.
void programmTypisch(benchmark::State& state) {
    const std::string& datei = batchDateiTypisch();
    long rss = 0;
    for (auto _ : state) {
        const double t = programmZeit({"--batch", datei}, rss);
        if (t < 0) {
            state.SkipWithError("tarvix-check did not end normally");
            break;
        }
        state.SetIterationTime(t);
    }
    state.SetItemsProcessed(state.iterations() * batchZeilen());
    state.counters["zeilen"] = static_cast<double>(batchZeilen());
    state.counters["max_rss_mb"] = static_cast<double>(rss) / 1024.0;
}

// A single-file run, tarvix-check CASE.json on the typical return (a), beside `true` started the
// same way (posix_spawn, output to /dev/null): each iteration runs kEinzelPaare pairs, one right
// after the other. The time is the median of tarvix-check's runs; "gepaart" the median of the
// iterations' ratios of the two medians, "true_us" the median of true's runs.
constexpr int kEinzelPaare = 40;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void programmEinzelfall(benchmark::State& state) {
    const std::string fall = kEingaben + "/case_a.json";
    long rss = 0;
    std::vector<double> verhaeltnisse, leer;
    for (auto _ : state) {
        std::vector<double> t, w;
        bool ok = true;
        for (int i = 0; i < kEinzelPaare && ok; ++i) {
            const double nichts = programmZeit({}, rss, "true");
            const double einzeln = programmZeit({fall}, rss);
            ok = nichts >= 0 && einzeln >= 0;
            w.push_back(nichts);
            t.push_back(einzeln);
        }
        if (!ok) {
            state.SkipWithError("tarvix-check or true did not end normally");
            break;
        }
        state.SetIterationTime(median(t));
        verhaeltnisse.push_back(median(t) / median(w));
        leer.push_back(median(w));
    }
    state.SetItemsProcessed(state.iterations());
    if (!verhaeltnisse.empty()) {
        state.counters["gepaart"] = median(verhaeltnisse);
        state.counters["true_us"] = median(leer) * 1e6;
    }
}

// The first check in a process against the later ones: a new run of this program
// (erstePruefungMessen) loads the plug-in as tarvix-check does, then checks the line of (a) once
// and kSpaetere times more. The time is the first check's; "gepaart" the median over the
// iterations of first / median of the later ones, "spaeter_us" the later ones' median.
// TARVIX_BENCH_SPAETERE: the number of later checks (200), for a profile of the first one alone.

int erstePruefungMessen() {
    tarvix_core::Pruefumgebung u(tarvix_core::PruefOptionen{TARVIX_PLUGIN_PFAD, ""});
    u.ladePlugin();
    const std::string zeile = alsZeile("case_a.json");
    std::string json;
    std::vector<double> spaeter;
    double erste = 0;
    const long spaetere = umgebungsZahl("TARVIX_BENCH_SPAETERE", 200);
    for (long i = 0; i <= spaetere; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int status = u.pruefeZeile(i + 1, zeile, json);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) return 1;
        if (i == 0)
            erste = t;
        else
            spaeter.push_back(t);
    }
    std::printf("%.9f %.9f\n", erste, spaeter.empty() ? erste : median(spaeter));
    return 0;
}

void erstePruefung(benchmark::State& state) {
    std::vector<double> verhaeltnisse, spaeter;
    for (auto _ : state) {
        int rohr[2];
        if (::pipe2(rohr, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_adddup2(&a, rohr[1], 1);
        std::string selbst = "/proc/self/exe", schalter = "--tarvix-erste-pruefung";
        char* argv[] = {selbst.data(), schalter.data(), nullptr};
        pid_t pid = -1;
        const bool gestartet = posix_spawn(&pid, selbst.c_str(), &a, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&a);
        ::close(rohr[1]);
        std::string antwort;
        char puffer[256];
        for (ssize_t n; gestartet && (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;) antwort.append(puffer, n);
        ::close(rohr[0]);
        const ProgrammLauf l = gestartet ? warte(pid) : ProgrammLauf{};
        double erste = 0, danach = 0;
        if (l.status != 0 || std::sscanf(antwort.c_str(), "%lf %lf", &erste, &danach) != 2 || danach <= 0) {
            state.SkipWithError("the run measuring the first check failed");
            break;
        }
        state.SetIterationTime(erste);
        verhaeltnisse.push_back(erste / danach);
        spaeter.push_back(danach);
    }
    state.SetItemsProcessed(state.iterations());
    if (!verhaeltnisse.empty()) {
        state.counters["gepaart"] = median(verhaeltnisse);
        state.counters["spaeter_us"] = median(spaeter) * 1e6;
    }
}

// What the machine itself allows: N separate single-process runs at once, each on the whole batch
// of one process (no worker protocol, no ordering). --jobs N is measured against this as well.
void unabhaengigeProzesse(benchmark::State& state) {
    const long n = state.range(0);
    const std::string& datei = batchDatei();
    long rss = 0;
    std::vector<double> faktoren;
    for (auto _ : state) {
        // Paired like --jobs N: one run alone right before.
        const double t1 = n > 1 ? programmZeit({"--batch", datei}, rss) : 0.0;
        const auto start = std::chrono::steady_clock::now();
        std::vector<pid_t> pids;
        for (long i = 0; i < n; ++i) pids.push_back(starteProgramm({"--batch", datei}, -1));
        bool ok = t1 >= 0;
        for (pid_t pid : pids) {
            const ProgrammLauf l = pid < 0 ? ProgrammLauf{} : warte(pid);
            ok = ok && l.status >= 0 && l.status <= 2;
        }
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("tarvix-check did not end normally");
            break;
        }
        state.SetIterationTime(t);
        if (n > 1) faktoren.push_back(static_cast<double>(n) * t1 / t);
    }
    state.SetItemsProcessed(state.iterations() * batchZeilen() * n);
    state.counters["jobs"] = static_cast<double>(n);
    state.counters["zeilen"] = static_cast<double>(batchZeilen() * n);
    if (!faktoren.empty()) {
        std::sort(faktoren.begin(), faktoren.end());
        state.counters["gepaart"] = faktoren[faktoren.size() / 2];
    }
}

// The same file read line by line and each line read as a case, in process: the cost of parsing
// the batch's input alone.
void dateiLesen(benchmark::State& state) {
    const std::string& datei = batchDatei();
    for (auto _ : state) {
        std::ifstream ein(datei, std::ios::binary);
        long gelesen = 0;
        Falldaten d;
        for (std::string zeile; std::getline(ein, zeile);) {
            try {
                tarvix_core::leseFallText(zeile, d);
                benchmark::DoNotOptimize(d.felder.data());
            } catch (const std::exception&) {
            }
            ++gelesen;
        }
        benchmark::DoNotOptimize(gelesen);
    }
    state.SetItemsProcessed(state.iterations() * batchZeilen());
}

// A long batch through a pipe: the peak memory must not depend on the number of lines.
void programmSpeicher(benchmark::State& state) {
    const long anzahl = state.range(0);
    const std::string jobs = std::to_string(state.range(1));
    const std::vector<std::string> vorlage = vorlagenZeilen();
    std::string block;
    for (const auto& z : vorlage) block += z + "\n";
    long rss = 0;
    for (auto _ : state) {
        int rohr[2];
        if (::pipe2(rohr, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        const pid_t pid = starteProgramm({"--batch", "-", "--jobs", jobs}, rohr[0]);
        ::close(rohr[0]);
        // Whole template rounds and then the rest line by line.
        std::signal(SIGPIPE, SIG_IGN);
        long geschrieben = 0;
        bool ok = pid > 0;
        const auto schreibe = [&](const char* p, std::size_t n) {
            while (ok && n > 0) {
                const ssize_t w = ::write(rohr[1], p, n);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0)
                    ok = false;
                else
                    p += w, n -= static_cast<std::size_t>(w);
            }
        };
        for (; ok && geschrieben + static_cast<long>(vorlage.size()) <= anzahl;
             geschrieben += static_cast<long>(vorlage.size()))
            schreibe(block.data(), block.size());
        for (std::size_t i = 0; ok && geschrieben < anzahl; ++i, ++geschrieben) {
            schreibe(vorlage[i].data(), vorlage[i].size());
            schreibe("\n", 1);
        }
        ::close(rohr[1]);
        const ProgrammLauf l = pid < 0 ? ProgrammLauf{} : warte(pid);
        if (!ok || l.status < 0 || l.status > 2) {
            state.SkipWithError("tarvix-check did not take the whole batch");
            break;
        }
        rss = std::max(rss, l.maxRssKb);
    }
    state.SetItemsProcessed(state.iterations() * anzahl);
    state.counters["jobs"] = static_cast<double>(state.range(1));
    state.counters["zeilen"] = static_cast<double>(anzahl);
    state.counters["max_rss_mb"] = static_cast<double>(rss) / 1024.0;
}

void registriere() {
    for (const Fall& f : kFaelle) {
        benchmark::RegisterBenchmark((std::string("Validierung/") + f.name).c_str(), validierung, f.datei,
                                     Zuruecksetzen::kNurProtokolle);
        benchmark::RegisterBenchmark((std::string("ValidierungFrischeKopie/") + f.name).c_str(), validierung, f.datei,
                                     Zuruecksetzen::kFrischeKopie);
        benchmark::RegisterBenchmark((std::string("NurKopie/") + f.name).c_str(), nurKopie, f.datei);
        benchmark::RegisterBenchmark((std::string("JsonLesen/") + f.name).c_str(), jsonLesen, f.datei);
        benchmark::RegisterBenchmark((std::string("StrengLesen/") + f.name).c_str(), strengLesen, f.datei);
        benchmark::RegisterBenchmark((std::string("NurJsonSyntax/") + f.name).c_str(), nurJsonSyntax, f.datei);
        benchmark::RegisterBenchmark((std::string("FallBauen/") + f.name).c_str(), fallBauen, f.datei);
        benchmark::RegisterBenchmark((std::string("ErgebnisSchreiben/") + f.name).c_str(), ergebnisSchreiben, f.datei);
        benchmark::RegisterBenchmark((std::string("ErgebnisDokument/") + f.name).c_str(), ergebnisDokument, f.datei);
        benchmark::RegisterBenchmark((std::string("BatchZeile/") + f.name).c_str(), batchZeile, f.datei);
    }
    benchmark::RegisterBenchmark("JsonLesen/vorlage", vorlageLesen);
    benchmark::RegisterBenchmark("BatchZeile/vorlage", vorlageZeile);

    benchmark::RegisterBenchmark("DateiLesen/batch", dateiLesen)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("ProgrammJq", programmJq)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("ProgrammTypisch", programmTypisch)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("ProgrammEinzelfall", programmEinzelfall)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("ErstePruefung", erstePruefung)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(5);
    const long kerne = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    auto* p = benchmark::RegisterBenchmark("ProgrammBatch", programmBatch)
                  ->ArgName("jobs")
                  ->UseManualTime()
                  ->Unit(benchmark::kMillisecond)
                  ->Iterations(3);
    auto* u = benchmark::RegisterBenchmark("UnabhaengigeProzesse", unabhaengigeProzesse)
                  ->ArgName("jobs")
                  ->UseManualTime()
                  ->Unit(benchmark::kMillisecond)
                  ->Iterations(3);
    for (long j = 1; j < kerne; j *= 2) p->Arg(j), u->Arg(j);
    p->Arg(kerne);
    u->Arg(kerne);
    const long speicherZeilen = umgebungsZahl("TARVIX_BENCH_SPEICHER_ZEILEN", 1000000);
    benchmark::RegisterBenchmark("ProgrammSpeicher", programmSpeicher)
        ->ArgNames({"zeilen", "jobs"})
        ->Args({10000, kerne})
        ->Args({speicherZeilen, kerne})
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
    // The run that ErstePruefung starts to measure a new process's first check.
    if (argc == 2 && std::strcmp(argv[1], "--tarvix-erste-pruefung") == 0) return erstePruefungMessen();
    registriere();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
