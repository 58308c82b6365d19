// Benchmark of tarvix-check serve over loopback: requests per second and latency of /v1/check at
// 1, 8 and 32 clients with keep-alive, and the throughput of /v1/batch against tarvix-check
// --batch with the same number of workers, on the same input.
//
//     tarvix_serve_bench [--jobs N] [--seconds S] [--lines L]
//
// The cases are the lines of bench/inputs/batch_template.jsonl, taken in turn.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

extern char** environ;

namespace {

using Uhr = std::chrono::steady_clock;

std::vector<std::string> vorlage() {
    std::ifstream ein(TARVIX_BENCH_EINGABEN "/batch_template.jsonl");
    std::vector<std::string> zeilen;
    for (std::string z; std::getline(ein, z);)
        if (!z.empty()) zeilen.push_back(z);
    return zeilen;
}

struct Dienst {
    pid_t pid = -1;
    int port = 0;
};

// Starts the service on a free port; its standard error (the access log) goes to /dev/null once
// the port is read.
Dienst starte(int jobs) {
    int rohr[2];
    if (::pipe(rohr) != 0) std::exit(2);
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, rohr[1], 2);
    posix_spawn_file_actions_addclose(&a, rohr[0]);
    posix_spawn_file_actions_addopen(&a, 1, "/dev/null", O_WRONLY, 0);
    const std::string j = std::to_string(jobs);
    const char* argv[] = {TARVIX_CHECK_PFAD, "serve",   "--listen", "127.0.0.1:0", "--jobs",
                          j.c_str(),         "--queue", "1000",     nullptr};
    Dienst d;
    if (posix_spawn(&d.pid, TARVIX_CHECK_PFAD, &a, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(2);
    ::close(rohr[1]);
    std::string text;
    char puffer[512];
    const std::regex muster("listening on [^ ]+:([0-9]+)");
    std::smatch m;
    while (!std::regex_search(text, m, muster)) {
        const ssize_t n = ::read(rohr[0], puffer, sizeof puffer);
        if (n <= 0) {
            std::fprintf(stderr, "the service did not start: %s\n", text.c_str());
            std::exit(2);
        }
        text.append(puffer, static_cast<std::size_t>(n));
    }
    d.port = std::stoi(m[1]);
    // The access log is read and dropped, so that the service never waits on a full pipe.
    std::thread([fd = rohr[0]] {
        char p[65536];
        while (::read(fd, p, sizeof p) > 0) {
        }
        ::close(fd);
    }).detach();
    return d;
}

void stoppe(const Dienst& d) {
    ::kill(d.pid, SIGTERM);
    int s = 0;
    ::waitpid(d.pid, &s, 0);
}

struct Messung {
    double proSekunde = 0, p50 = 0, p99 = 0;
    long fehler = 0;
};

// `clients` threads, each with one keep-alive connection, sending /v1/check for `sekunden`.
Messung pruefeLast(int port, int clients, double sekunden, const std::vector<std::string>& faelle) {
    std::vector<std::vector<double>> dauern(static_cast<std::size_t>(clients));
    std::atomic<long> fehler{0};
    const auto ende = Uhr::now() + std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(sekunden));
    const auto anfang = Uhr::now();
    std::vector<std::thread> t;
    for (int c = 0; c < clients; ++c) {
        t.emplace_back([&, c] {
            httplib::Client k("127.0.0.1", port);
            k.set_keep_alive(true);
            k.set_tcp_nodelay(true);
            k.set_read_timeout(30, 0);
            for (std::size_t i = static_cast<std::size_t>(c); Uhr::now() < ende;
                 i += static_cast<std::size_t>(clients)) {
                const auto t0 = Uhr::now();
                auto r = k.Post("/v1/check", faelle[i % faelle.size()], "application/json");
                dauern[static_cast<std::size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(Uhr::now() - t0).count());
                // The template holds a few cases the command line refuses: 422 is their answer.
                if (!r || (r->status != 200 && r->status != 422)) {
                    if (fehler++ == 0)
                        std::fprintf(stderr, "first error: %s\n",
                                     r ? std::to_string(r->status).c_str() : httplib::to_string(r.error()).c_str());
                }
            }
        });
    }
    for (auto& x : t) x.join();
    const double gesamt = std::chrono::duration<double>(Uhr::now() - anfang).count();
    std::vector<double> alle;
    for (auto& d : dauern) alle.insert(alle.end(), d.begin(), d.end());
    std::sort(alle.begin(), alle.end());
    Messung m;
    m.fehler = fehler;
    if (alle.empty()) return m;
    m.proSekunde = static_cast<double>(alle.size()) / gesamt;
    m.p50 = alle[alle.size() / 2];
    m.p99 = alle[std::min(alle.size() - 1, alle.size() * 99 / 100)];
    return m;
}

// Seconds for tarvix-check --batch FILE --jobs N, output to /dev/null.
double cliBatch(const std::string& datei, int jobs) {
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_addopen(&a, 1, "/dev/null", O_WRONLY, 0);
    const std::string j = std::to_string(jobs);
    const char* argv[] = {TARVIX_CHECK_PFAD, "--batch", datei.c_str(), "--jobs", j.c_str(), nullptr};
    const auto t0 = Uhr::now();
    pid_t pid;
    if (posix_spawn(&pid, TARVIX_CHECK_PFAD, &a, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(2);
    int s = 0;
    ::waitpid(pid, &s, 0);
    return std::chrono::duration<double>(Uhr::now() - t0).count();
}

// Seconds for one POST /v1/batch of the whole input. The body is sent by a thread of its own while
// the answer is read, as a client of a stream must: the service answers lines while it reads more
// and holds only a few, so a client that reads nothing before it has sent everything would wait
// for ever on a large batch.
double dienstBatch(int port, const std::string& eingabe, long& zeilen) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(static_cast<std::uint16_t>(port));
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto t0 = Uhr::now();
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) return 1e9;
    const std::string kopf =
        "POST /v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-ndjson\r\n"
        "Connection: close\r\nContent-Length: " +
        std::to_string(eingabe.size()) + "\r\n\r\n";
    std::thread sender([&] {
        const std::string alles = kopf + eingabe;
        for (std::size_t p = 0; p < alles.size();) {
            const ssize_t n = ::send(fd, alles.data() + p, alles.size() - p, MSG_NOSIGNAL);
            if (n <= 0) break;
            p += static_cast<std::size_t>(n);
        }
    });
    // Counts the result lines in the stream as it comes: each begins {"zeile":
    const std::string marke = "{\"zeile\":";
    std::string rest;
    char puffer[1 << 16];
    zeilen = 0;
    for (ssize_t n; (n = ::read(fd, puffer, sizeof puffer)) > 0;) {
        rest.append(puffer, static_cast<std::size_t>(n));
        for (std::size_t p = rest.find(marke); p != std::string::npos; p = rest.find(marke, p + 1)) ++zeilen;
        rest.erase(0, rest.size() > marke.size() ? rest.size() - marke.size() + 1 : 0);
    }
    const double s = std::chrono::duration<double>(Uhr::now() - t0).count();
    sender.join();
    ::close(fd);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double sekunden = 3;
    long zeilen = 20000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--jobs") == 0) jobs = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) sekunden = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--lines") == 0) zeilen = std::atol(argv[i + 1]);
    }
    const std::vector<std::string> faelle = vorlage();
    if (faelle.empty()) return 2;

    std::string eingabe;
    for (long i = 0; i < zeilen; ++i) eingabe += faelle[static_cast<std::size_t>(i) % faelle.size()] + "\n";
    char datei[] = "/tmp/tarvix-serve-bench-XXXXXX";
    const int fd = ::mkstemp(datei);
    if (fd < 0 || ::write(fd, eingabe.data(), eingabe.size()) != static_cast<ssize_t>(eingabe.size())) return 2;
    ::close(fd);

    const Dienst d = starte(jobs);
    std::printf("tarvix-check serve, %d workers, loopback, keep-alive (cases: bench/inputs/batch_template.jsonl)\n",
                jobs);
    std::printf("%-34s %12s %10s %10s %8s\n", "row", "per second", "p50 ms", "p99 ms", "errors");
    for (int clients : {1, 8, 32}) {
        const Messung m = pruefeLast(d.port, clients, sekunden, faelle);
        std::printf("/v1/check, %2d client%-17s %12.0f %10.3f %10.3f %8ld\n", clients, clients == 1 ? "" : "s",
                    m.proSekunde, m.p50, m.p99, m.fehler);
    }
    long beantwortet = 0;
    const double dienst = dienstBatch(d.port, eingabe, beantwortet);
    stoppe(d);
    const double cli = cliBatch(datei, jobs);
    ::unlink(datei);
    std::printf("/v1/batch, %ld lines%-13s %12.0f %10s %10s %8ld\n", zeilen, "", static_cast<double>(zeilen) / dienst,
                "", "", zeilen - beantwortet);
    std::printf("tarvix-check --batch --jobs %-6d %12.0f\n", jobs, static_cast<double>(zeilen) / cli);
    std::printf("/v1/batch against --batch: %.2f times; /v1/check at 32 clients against --batch: see the rows above\n",
                cli / dienst);
    return 0;
}
