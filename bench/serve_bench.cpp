// Benchmark of tarvix-check serve over loopback: requests per second and latency of /v1/check at
// 1, 8 and 32 clients with keep-alive, and the throughput of /v1/batch against tarvix-check
// --batch with the same number of workers, on the same input.
//
//     tarvix_serve_bench [--jobs N] [--seconds S] [--lines L (200000)] [--clients 1,8,32] [--pairs P (3)]
//                        [--program PATH]
//
// The cases are the lines of bench/inputs/batch_template.jsonl, taken in turn. The client shares
// the machine with the service, so it is kept cheap (one raw keep-alive socket per client, every
// request built before the clock starts) and every row says how much CPU time the service and the
// client took per second: a client that costs as much as the service measures itself. A client
// whose connection reaches the service's keep-alive maximum (its last answer says Connection:
// close) goes on on a new connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Starts the service on a free port. Its standard error (the access log) goes to a file, which
// wakes nobody: a pipe read by the benchmark would cost a wake-up per request on both sides.
Dienst starte(const std::string& programm, int jobs, const std::string& logDatei) {
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_addopen(&a, 2, logDatei.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&a, 1, "/dev/null", O_WRONLY, 0);
    const std::string j = std::to_string(jobs);
    const char* argv[] = {programm.c_str(), "serve",   "--listen", "127.0.0.1:0", "--jobs",
                          j.c_str(),        "--queue", "1000",     nullptr};
    Dienst d;
    if (posix_spawn(&d.pid, programm.c_str(), &a, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(2);
    const std::regex muster("listening on [^ ]+:([0-9]+)");
    std::smatch m;
    for (int i = 0; i < 3000; ++i) {  // at most 30 s
        std::ifstream ein(logDatei);
        std::stringstream text;
        text << ein.rdbuf();
        const std::string s = text.str();
        if (std::regex_search(s, m, muster)) {
            d.port = std::stoi(m[1]);
            return d;
        }
        int status = 0;
        if (::waitpid(d.pid, &status, WNOHANG) == d.pid) {
            std::fprintf(stderr, "the service did not start: %s\n", s.c_str());
            std::exit(2);
        }
        ::usleep(10000);
    }
    std::fprintf(stderr, "the service did not say its port\n");
    std::exit(2);
}

void stoppe(const Dienst& d) {
    ::kill(d.pid, SIGTERM);
    int s = 0;
    ::waitpid(d.pid, &s, 0);
}

// CPU seconds (user and system) of a process and every process below it, as they run, with the
// processes below them that have ended and been waited for.
double prozessZeit(pid_t pid) {
    double summe = 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto klammer = text.rfind(')');
    if (klammer != std::string::npos) {
        std::istringstream felder(text.substr(klammer + 2));
        std::string f;
        // After the name: state (3) ... utime (14), stime (15), cutime (16), cstime (17).
        for (int i = 3; i <= 17 && felder >> f; ++i)
            if (i >= 14) summe += std::stod(f) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    std::ifstream kinder("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (long k; kinder >> k;) summe += prozessZeit(static_cast<pid_t>(k));
    return summe;
}

double eigeneZeit() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

int verbinde(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(static_cast<std::uint16_t>(port));
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
        std::perror("connect");
        std::exit(2);
    }
    int ja = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &ja, sizeof ja);
    return fd;
}

bool sendeAlles(int fd, const std::string& text) {
    for (std::size_t p = 0; p < text.size();) {
        const ssize_t n = ::send(fd, text.data() + p, text.size() - p, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one answer with Content-Length from the connection; its status, -1 when the connection
// broke. puffer keeps what came after it. schliesst: the service closes the connection after this
// answer (Connection: close), as it does after the last request a connection may make.
int liesAntwort(int fd, std::string& puffer, bool& schliesst) {
    char stueck[1 << 16];
    for (;;) {
        const auto kopfEnde = puffer.find("\r\n\r\n");
        if (kopfEnde != std::string::npos) {
            const auto laenge = puffer.find("Content-Length: ");
            if (laenge == std::string::npos || laenge > kopfEnde || puffer.compare(0, 9, "HTTP/1.1 ") != 0) return -1;
            const std::size_t koerper = std::strtoul(puffer.c_str() + laenge + 16, nullptr, 10);
            if (puffer.size() >= kopfEnde + 4 + koerper) {
                const int status = std::atoi(puffer.c_str() + 9);
                const auto schluss = puffer.find("\r\nConnection: close\r\n");
                schliesst = schluss != std::string::npos && schluss < kopfEnde;
                puffer.erase(0, kopfEnde + 4 + koerper);
                return status;
            }
        }
        const ssize_t n = ::recv(fd, stueck, sizeof stueck, 0);
        if (n <= 0) return -1;
        puffer.append(stueck, static_cast<std::size_t>(n));
    }
}

struct Messung {
    double proSekunde = 0, p50 = 0, p99 = 0;
    double dienstCpu = 0, clientCpu = 0;  // CPU seconds per second of the run
    long fehler = 0;
};

// `clients` threads, each with one keep-alive connection, sending /v1/check for `sekunden`.
Messung pruefeLast(const Dienst& d, int clients, double sekunden, const std::vector<std::string>& faelle) {
    std::vector<std::string> anfragen;
    for (const auto& f : faelle)
        anfragen.push_back(
            "POST /v1/check HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            std::to_string(f.size()) + "\r\n\r\n" + f);
    std::vector<std::vector<double>> dauern(static_cast<std::size_t>(clients));
    std::vector<int> verbindungen;
    for (int c = 0; c < clients; ++c) verbindungen.push_back(verbinde(d.port));
    std::atomic<long> fehler{0};
    const double dienst0 = prozessZeit(d.pid), client0 = eigeneZeit();
    const auto anfang = Uhr::now();
    const auto ende = anfang + std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(sekunden));
    std::vector<std::thread> t;
    for (int c = 0; c < clients; ++c) {
        t.emplace_back([&, c] {
            int& fd = verbindungen[static_cast<std::size_t>(c)];
            auto& meine = dauern[static_cast<std::size_t>(c)];
            meine.reserve(1 << 20);
            std::string puffer;
            for (std::size_t i = static_cast<std::size_t>(c); Uhr::now() < ende;
                 i += static_cast<std::size_t>(clients)) {
                const auto t0 = Uhr::now();
                bool schliesst = false;
                const int status =
                    sendeAlles(fd, anfragen[i % anfragen.size()]) ? liesAntwort(fd, puffer, schliesst) : -1;
                meine.push_back(std::chrono::duration<double, std::milli>(Uhr::now() - t0).count());
                if (status > 0 && schliesst) {
                    // The connection's last request (the service's keep-alive maximum): a client
                    // goes on on a new connection.
                    ::close(fd);
                    fd = verbinde(d.port);
                    puffer.clear();
                }
                // The template holds a few cases the command line refuses: 422 is their answer.
                if (status != 200 && status != 422) {
                    if (fehler++ == 0) std::fprintf(stderr, "first error: status %d\n", status);
                    if (status < 0) return;
                }
            }
        });
    }
    for (auto& x : t) x.join();
    const double gesamt = std::chrono::duration<double>(Uhr::now() - anfang).count();
    Messung m;
    m.dienstCpu = (prozessZeit(d.pid) - dienst0) / gesamt;
    m.clientCpu = (eigeneZeit() - client0) / gesamt;
    for (int fd : verbindungen) ::close(fd);
    std::vector<double> alle;
    for (auto& x : dauern) alle.insert(alle.end(), x.begin(), x.end());
    std::sort(alle.begin(), alle.end());
    m.fehler = fehler;
    if (alle.empty()) return m;
    m.proSekunde = static_cast<double>(alle.size()) / gesamt;
    m.p50 = alle[alle.size() / 2];
    m.p99 = alle[std::min(alle.size() - 1, alle.size() * 99 / 100)];
    return m;
}

// Seconds for tarvix-check --batch FILE --jobs N, output to /dev/null; cpu: the CPU seconds it
// and its workers took.
double cliBatch(const std::string& programm, const std::string& datei, int jobs, double& cpu) {
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_addopen(&a, 1, "/dev/null", O_WRONLY, 0);
    const std::string j = std::to_string(jobs);
    const char* argv[] = {programm.c_str(), "--batch", datei.c_str(), "--jobs", j.c_str(), nullptr};
    const auto t0 = Uhr::now();
    pid_t pid;
    if (posix_spawn(&pid, programm.c_str(), &a, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(2);
    int s = 0;
    rusage r{};
    ::wait4(pid, &s, 0, &r);
    cpu = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
          static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    return std::chrono::duration<double>(Uhr::now() - t0).count();
}

// Seconds for one POST /v1/batch of the whole input. The body is sent by a thread of its own while
// the answer is read, as a client of a stream must: the service answers lines while it reads more
// and holds only a few, so a client that reads nothing before it has sent everything would wait
// for ever on a large batch.
double dienstBatch(int port, const std::string& eingabe, long& zeilen) {
    const std::string kopf =
        "POST /v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-ndjson\r\n"
        "Connection: close\r\nContent-Length: " +
        std::to_string(eingabe.size()) + "\r\n\r\n";
    const std::string alles = kopf + eingabe;
    const auto t0 = Uhr::now();
    const int fd = verbinde(port);
    std::thread sender([&] { sendeAlles(fd, alles); });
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

double median(std::vector<double> w) {
    std::sort(w.begin(), w.end());
    return w.empty() ? 0 : w[w.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double sekunden = 3;
    // A batch of 20,000 lines took some 50 ms on 15 workers, too short to tell a throughput from
    // the start of the workers and the noise of the machine.
    long zeilen = 200000;
    int paare = 3;
    std::vector<int> clients = {1, 8, 32};
    std::string programm = TARVIX_CHECK_PFAD;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string o = argv[i];
        if (o == "--jobs") jobs = std::atoi(argv[i + 1]);
        if (o == "--seconds") sekunden = std::atof(argv[i + 1]);
        if (o == "--lines") zeilen = std::atol(argv[i + 1]);
        if (o == "--pairs") paare = std::atoi(argv[i + 1]);
        if (o == "--program") programm = argv[i + 1];
        if (o == "--clients") {
            clients.clear();
            std::istringstream liste(argv[i + 1]);
            for (std::string c; std::getline(liste, c, ',');)
                if (std::atoi(c.c_str()) > 0) clients.push_back(std::atoi(c.c_str()));
        }
    }
    const std::vector<std::string> faelle = vorlage();
    if (faelle.empty()) return 2;

    std::string eingabe;
    for (long i = 0; i < zeilen; ++i) eingabe += faelle[static_cast<std::size_t>(i) % faelle.size()] + "\n";
    char datei[] = "/tmp/tarvix-serve-bench-XXXXXX";
    const int fd = ::mkstemp(datei);
    if (fd < 0 || ::write(fd, eingabe.data(), eingabe.size()) != static_cast<ssize_t>(eingabe.size())) return 2;
    ::close(fd);
    const std::string logDatei = std::string(datei) + ".log";

    const Dienst d = starte(programm, jobs, logDatei);
    std::printf("tarvix-check serve, %d workers, loopback, keep-alive (cases: bench/inputs/batch_template.jsonl)\n",
                jobs);
    std::printf("%-34s %12s %10s %10s %8s %12s %12s\n", "row", "per second", "p50 ms", "p99 ms", "errors",
                "service CPU", "client CPU");
    for (int c : clients) {
        const Messung m = pruefeLast(d, c, sekunden, faelle);
        std::printf("/v1/check, %2d client%-17s %12.0f %10.3f %10.3f %8ld %12.2f %12.2f\n", c, c == 1 ? "" : "s",
                    m.proSekunde, m.p50, m.p99, m.fehler, m.dienstCpu, m.clientCpu);
    }
    // The service and the command line in turn, so that a change of load hits both alike.
    // CPU seconds too, which the load of other programs moves less than the time: the service's
    // (its batch workers included) and the client's, against the command line's with its workers.
    std::vector<double> dienstZeiten, cliZeiten, dienstCpu, clientCpu, cliCpu;
    long fehlend = 0;
    for (int p = 0; p < std::max(1, paare); ++p) {
        long beantwortet = 0;
        const double d0 = prozessZeit(d.pid), c0 = eigeneZeit();
        dienstZeiten.push_back(dienstBatch(d.port, eingabe, beantwortet));
        // The batch's workers are waited for by their spawner once the answer has ended.
        ::usleep(200000);
        dienstCpu.push_back(prozessZeit(d.pid) - d0);
        clientCpu.push_back(eigeneZeit() - c0);
        fehlend = std::max(fehlend, zeilen - beantwortet);
        double cpu = 0;
        cliZeiten.push_back(cliBatch(programm, datei, jobs, cpu));
        cliCpu.push_back(cpu);
    }
    stoppe(d);
    ::unlink(datei);
    ::unlink(logDatei.c_str());
    const double dienst = median(dienstZeiten), cli = median(cliZeiten);
    std::printf("/v1/batch, %ld lines%-13s %12.0f %10s %10s %8ld %11.2fs %11.2fs\n", zeilen, "",
                static_cast<double>(zeilen) / dienst, "", "", fehlend, median(dienstCpu), median(clientCpu));
    std::printf("tarvix-check --batch --jobs %-6d %12.0f %10s %10s %8s %11.2fs\n", jobs,
                static_cast<double>(zeilen) / cli, "", "", "", median(cliCpu));
    std::printf(
        "/v1/batch against --batch: %.2f times (median of %d pairs); /v1/check at 32 clients against "
        "--batch: see the rows above\n",
        cli / dienst, std::max(1, paare));
    return 0;
}
