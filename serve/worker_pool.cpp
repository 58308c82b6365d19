// The worker processes of the service (POSIX): each a forked copy of the program with the plug-in
// loaded, checking the cases it is sent over a socket pair one after the other.
//
// A request to a worker is a line "A D Z L" (form of answer D, batch line number Z, L bytes of case)
// and the case; the answer a line "R A S T K" (kind of answer A, status S, T bytes of text, K bytes
// of configuration writes) with the text and the writes, each write "d s w" (lengths) and its three
// texts. A worker that dies or does not answer in time costs only the case it was checking: it is
// replaced and that case gets Abgestuerzt or Zeitueberschritten. Workers are forked by a spawner
// process of their own (see spawnerLauf), never by the service once its threads run.
#include "serve/worker_pool.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "host/vemoutil.h"
#include "serve/case_answer.h"

namespace tarvix_serve {

namespace {

using Uhr = std::chrono::steady_clock;

bool sendeAlles(int fd, const char* p, std::size_t n, Uhr::time_point frist) {
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            p += k;
            n -= static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - Uhr::now()).count();
            if (rest <= 0) return false;
            pollfd p1{fd, POLLOUT, 0};
            ::poll(&p1, 1, static_cast<int>(rest));
            continue;
        }
        return false;
    }
    return true;
}

// Reads until puffer holds at least `bis` bytes. Ende: the other side closed; Zeit: the deadline passed.
using Gelesen = ArbeiterPool::Gelesen;
Gelesen liesBis(int fd, std::string& puffer, std::size_t bis, Uhr::time_point frist) {
    char stueck[65536];
    while (puffer.size() < bis) {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - Uhr::now()).count();
        if (rest <= 0) return Gelesen::Zeit;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(rest));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return Gelesen::Zeit;
        const ssize_t k = ::read(fd, stueck, sizeof stueck);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (k <= 0) return Gelesen::Ende;
        puffer.append(stueck, static_cast<std::size_t>(k));
    }
    return Gelesen::Ok;
}

// ---- the worker ----

// The worker reads the configuration as it is now and keeps its own writes in memory: saving is
// the service's, in the order of its answers.
std::unique_ptr<vemo::IniKonfiguration> arbeiterKonfiguration(const std::string& ordner) {
    auto k = std::make_unique<vemo::IniKonfiguration>();
    if (ordner.empty()) return k;
    for (const char* name : {"zq.ini", "tdf.dii"}) {
        std::ifstream ein(ordner + "/" + name, std::ios::binary);
        if (!ein) continue;
        std::ostringstream inhalt;
        inhalt << ein.rdbuf();
        try {
            for (const auto& [sektion, werte] : vemo::IniKonfiguration::parse(inhalt.str(), name))
                for (const auto& [schluessel, wert] : werte) k->writeValue(name, sektion + "." + schluessel, wert);
        } catch (const std::exception&) {
            // The service read the folder when it started; a file broken since is read as empty.
        }
    }
    k->schreibvorgaengeLeeren();
    return k;
}

// The worker keeps only its own socket: a client connection or another worker's socket left open
// here would outlive the service's closing it.
void schliesseFremdeSockets(int eigener) {
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) return;
    std::vector<int> fremde;
    while (const dirent* e = ::readdir(d)) {
        const int fd = std::atoi(e->d_name);
        struct stat st {};
        if (e->d_name[0] == '.' || fd == eigener || fd == ::dirfd(d) || ::fstat(fd, &st) != 0) continue;
        if (S_ISSOCK(st.st_mode)) fremde.push_back(fd);
    }
    ::closedir(d);
    for (int fd : fremde) ::close(fd);
}

[[noreturn]] void arbeiterLauf(int fd, tarvix_core::PluginHost& host, const std::string& konfigOrdner,
                               const tarvix_core::Herkunft& herkunft) {
    schliesseFremdeSockets(fd);
    const auto konfiguration = arbeiterKonfiguration(konfigOrdner);
    vemo::service::UtilServiceFactory::setKonfigurationsService(konfiguration.get());
    const auto nie = Uhr::time_point::max();
    std::string puffer;
    std::size_t pos = 0;  // the requests before it are answered
    for (;;) {
        if (pos == puffer.size()) {
            puffer.clear();
            pos = 0;
        }
        std::size_t zeilenEnde;
        while ((zeilenEnde = puffer.find('\n', pos)) == std::string::npos)
            if (liesBis(fd, puffer, puffer.size() + 1, nie) != Gelesen::Ok) ::_exit(0);
        int darstellung = 0;
        long zeile = 0;
        unsigned long laenge = 0;
        if (std::sscanf(puffer.c_str() + pos, "A %d %ld %lu", &darstellung, &zeile, &laenge) != 3) ::_exit(3);
        const std::size_t anfang = zeilenEnde + 1;
        if (liesBis(fd, puffer, anfang + laenge, nie) != Gelesen::Ok) ::_exit(0);
        const std::string fall = puffer.substr(anfang, laenge);
        pos = anfang + laenge;

        const Antwort a =
            beantworteFall(fall, static_cast<Darstellung>(darstellung), zeile, host, *konfiguration, herkunft);
        std::string schreibe;
        for (const auto& s : a.konfiguration) {
            schreibe += std::to_string(s.datei.size()) + " " + std::to_string(s.schluessel.size()) + " " +
                        std::to_string(s.wert.size()) + "\n";
            schreibe += s.datei + s.schluessel + s.wert;
        }
        std::string aus = "R " + std::to_string(static_cast<int>(a.art)) + " " + std::to_string(a.status) + " " +
                          std::to_string(a.text.size()) + " " + std::to_string(schreibe.size()) + "\n";
        aus += a.text;
        aus += schreibe;
        if (!sendeAlles(fd, aus.data(), aus.size(), nie)) ::_exit(0);
    }
}

// The spawner: a process forked while the service had no other thread, which forks every worker.
// A worker forked from the service itself, once its threads run, could inherit a lock that another
// thread held at that moment and hang on it. Requests on its socket, each answered: "F" a new
// worker (its pid, and the service's end of its socket passed along), "W pid" waits for that worker
// to end ("S status"); at "E" or the end of the socket it waits for every worker and ends.
[[noreturn]] void spawnerLauf(int fd, tarvix_core::PluginHost& host, const std::string& konfigOrdner,
                              const tarvix_core::Herkunft& herkunft) {
    const auto nie = Uhr::time_point::max();
    std::string puffer;
    for (;;) {
        std::size_t ende;
        while ((ende = puffer.find('\n')) == std::string::npos)
            if (liesBis(fd, puffer, puffer.size() + 1, nie) != Gelesen::Ok) puffer = "E\n";
        const std::string befehl = puffer.substr(0, ende);
        puffer.erase(0, ende + 1);
        long pid = 0;
        std::string antwort;
        if (befehl == "F") {
            int sv[2];
            pid_t neu = -1;
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
                neu = ::fork();
                if (neu == 0) {
                    ::close(fd);
                    ::close(sv[0]);
                    arbeiterLauf(sv[1], host, konfigOrdner, herkunft);
                }
                ::close(sv[1]);
            }
            const std::string text = std::to_string(neu) + "\n";
            iovec iov{const_cast<char*>(text.data()), text.size()};
            alignas(cmsghdr) char platz[CMSG_SPACE(sizeof(int))] = {};
            msghdr m{};
            m.msg_iov = &iov;
            m.msg_iovlen = 1;
            if (neu > 0) {
                m.msg_control = platz;
                m.msg_controllen = sizeof platz;
                cmsghdr* c = CMSG_FIRSTHDR(&m);
                c->cmsg_level = SOL_SOCKET;
                c->cmsg_type = SCM_RIGHTS;
                c->cmsg_len = CMSG_LEN(sizeof(int));
                std::memcpy(CMSG_DATA(c), &sv[0], sizeof(int));
            }
            const bool ok = ::sendmsg(fd, &m, MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
            if (neu > 0) ::close(sv[0]);
            if (!ok) puffer = "E\n";
            continue;
        }
        if (std::sscanf(befehl.c_str(), "W %ld", &pid) == 1) {
            int status = 0;
            pid_t r;
            while ((r = ::waitpid(static_cast<pid_t>(pid), &status, 0)) < 0 && errno == EINTR) {
            }
            antwort = "S " + std::to_string(r == static_cast<pid_t>(pid) ? status : -1) + "\n";
            if (!sendeAlles(fd, antwort.data(), antwort.size(), nie)) puffer = "E\n";
            continue;
        }
        // "E", the end of the socket, or anything else: the workers end at the end of their sockets.
        int status = 0;
        while (::waitpid(-1, &status, 0) > 0 || errno == EINTR) {
        }
        ::_exit(0);
    }
}

std::string signalText(int s) {
    const char* name = ::sigabbrev_np(s);
    return std::to_string(s) + (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
}

}  // namespace

ArbeiterPool::ArbeiterPool(int anzahl, tarvix_core::PluginHost& host, std::string konfigOrdner, double fallZeit,
                           int warteschlange, tarvix_core::Herkunft herkunft)
    : anzahl_(anzahl),
      host_(host),
      konfigOrdner_(std::move(konfigOrdner)),
      herkunft_(std::move(herkunft)),
      fallZeit_(fallZeit),
      warteschlange_(warteschlange) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        throw std::runtime_error(std::string("cannot create the spawner's socket: ") + std::strerror(errno));
    std::fflush(nullptr);
    spawnerPid_ = ::fork();
    if (spawnerPid_ < 0) throw std::runtime_error(std::string("cannot start the spawner: ") + std::strerror(errno));
    if (spawnerPid_ == 0) {
        ::close(sv[0]);
        spawnerLauf(sv[1], host_, konfigOrdner_, herkunft_);
    }
    ::close(sv[1]);
    spawnerFd_ = sv[0];
    for (int i = 0; i < anzahl_; ++i) {
        freie_.push_back(starte());
        alle_.push_back(freie_.back().pid);
    }
}

int ArbeiterPool::zustand(pid_t pid) {
    std::lock_guard<std::mutex> l(spawnerMutex_);
    const std::string frage = "W " + std::to_string(pid) + "\n";
    std::string puffer;
    const auto nie = Uhr::time_point::max();
    if (!sendeAlles(spawnerFd_, frage.data(), frage.size(), nie)) return -1;
    while (puffer.find('\n') == std::string::npos)
        if (liesBis(spawnerFd_, puffer, puffer.size() + 1, nie) != Gelesen::Ok) return -1;
    int status = -1;
    std::sscanf(puffer.c_str(), "S %d", &status);
    return status;
}

ArbeiterPool::~ArbeiterPool() {
    // Every request has been answered: each worker ends at the end of its socket.
    std::lock_guard<std::mutex> l(mutex_);
    for (const Arbeiter& a : freie_) ::close(a.fd);
    const std::string ende = "E\n";
    sendeAlles(spawnerFd_, ende.data(), ende.size(), Uhr::now() + std::chrono::seconds(5));
    ::close(spawnerFd_);
    int s = 0;
    while (::waitpid(spawnerPid_, &s, 0) < 0 && errno == EINTR) {
    }
}

ArbeiterPool::Arbeiter ArbeiterPool::starte() {
    std::lock_guard<std::mutex> l(spawnerMutex_);
    if (!sendeAlles(spawnerFd_, "F\n", 2, Uhr::now() + std::chrono::seconds(10)))
        throw std::runtime_error("cannot start a worker process: the spawner has gone");
    char text[32] = {};
    iovec iov{text, sizeof text - 1};
    alignas(cmsghdr) char platz[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = platz;
    m.msg_controllen = sizeof platz;
    ssize_t n;
    while ((n = ::recvmsg(spawnerFd_, &m, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    long pid = -1;
    int fd = -1;
    const cmsghdr* c = n > 0 ? CMSG_FIRSTHDR(&m) : nullptr;
    if (c != nullptr && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
        std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
    if (n <= 0 || std::sscanf(text, "%ld", &pid) != 1 || pid <= 0 || fd < 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot start a worker process");
    }
    return {static_cast<pid_t>(pid), fd};
}

void ArbeiterPool::ersetze(Arbeiter& a) {
    ::close(a.fd);
    const pid_t alt = a.pid;
    a = starte();
    std::lock_guard<std::mutex> l(mutex_);
    for (pid_t& p : alle_)
        if (p == alt) p = a.pid;
}

std::vector<pid_t> ArbeiterPool::prozesse() const {
    std::lock_guard<std::mutex> l(mutex_);
    return alle_;
}

namespace {

// One answer of puffer from pos on; pos moves past it. False while it is not all there.
// fehlerhaft: what is there is no answer of the protocol.
bool nimmAntwort(const std::string& puffer, std::size_t& pos, Antwort& antwort, bool& fehlerhaft) {
    const std::size_t zeilenEnde = puffer.find('\n', pos);
    if (zeilenEnde == std::string::npos) {
        fehlerhaft = puffer.size() - pos > 100;
        return false;
    }
    int art = 0, status = 0;
    unsigned long textLaenge = 0, schreibLaenge = 0;
    if (std::sscanf(puffer.c_str() + pos, "R %d %d %lu %lu", &art, &status, &textLaenge, &schreibLaenge) != 4 ||
        art < 0 || art > static_cast<int>(Antwort::Art::Ueberlastet)) {
        fehlerhaft = true;
        return false;
    }
    const std::size_t anfang = zeilenEnde + 1;
    if (puffer.size() < anfang + textLaenge + schreibLaenge) return false;
    antwort = Antwort();
    antwort.art = static_cast<Antwort::Art>(art);
    antwort.status = status;
    antwort.text = puffer.substr(anfang, textLaenge);
    std::size_t p = anfang + textLaenge;
    const std::size_t ende = p + schreibLaenge;
    while (p < ende) {
        const std::size_t nl = puffer.find('\n', p);
        unsigned long ld = 0, ls = 0, lw = 0;
        if (nl == std::string::npos || nl >= ende ||
            std::sscanf(puffer.c_str() + p, "%lu %lu %lu", &ld, &ls, &lw) != 3 || nl + 1 + ld + ls + lw > ende) {
            fehlerhaft = true;
            return false;
        }
        p = nl + 1;
        vemo::KonfigSchreibvorgang s;
        s.datei = puffer.substr(p, ld);
        s.schluessel = puffer.substr(p + ld, ls);
        s.wert = puffer.substr(p + ld + ls, lw);
        p += ld + ls + lw;
        antwort.konfiguration.push_back(std::move(s));
    }
    pos = ende;
    return true;
}

}  // namespace

Antwort ArbeiterPool::pruefe(const std::string& fall, Darstellung darstellung, long zeile) {
    {
        std::unique_lock<std::mutex> l(mutex_);
        if (freie_.empty() && wartend_ >= warteschlange_ && darstellung != Darstellung::Zeile) {
            Antwort u;
            u.art = Antwort::Art::Ueberlastet;
            u.text = "more than " + std::to_string(warteschlange_) + " requests are waiting for a worker";
            return u;
        }
    }
    std::vector<Auftrag> auftraege{{&fall, darstellung, zeile}};
    return std::move(pruefeAlle(auftraege).front());
}

std::vector<Antwort> ArbeiterPool::pruefeAlle(const std::vector<Auftrag>& auftraege) {
    std::vector<Antwort> antworten;
    antworten.reserve(auftraege.size());
    // Only single requests count against the queue: a batch's helpers are bounded by the batch.
    const int zaehlt = auftraege.size() == 1 && auftraege.front().darstellung != Darstellung::Zeile ? 1 : 0;
    while (antworten.size() < auftraege.size()) {
        Arbeiter a;
        {
            std::unique_lock<std::mutex> l(mutex_);
            wartend_ += zaehlt;
            frei_.wait(l, [this] { return !freie_.empty() || anzahl_ == 0; });
            wartend_ -= zaehlt;
            if (freie_.empty()) {
                // Every worker died and none could be started again: nothing can be checked.
                Antwort keiner;
                keiner.art = Antwort::Art::Abgestuerzt;
                keiner.status = 2;
                keiner.text = "no worker process could be started";
                antworten.resize(auftraege.size(), keiner);
                return antworten;
            }
            a = freie_.back();
            freie_.pop_back();
        }
        // An idle worker sends nothing: a socket with something to read (its end) is a worker that
        // died while it waited for work. That costs no case: it is replaced before it gets one.
        pollfd ende{a.fd, POLLIN, 0};
        if (::poll(&ende, 1, 0) > 0) {
            zustand(a.pid);
            try {
                ersetze(a);
            } catch (const std::exception& f) {
                std::fprintf(stderr, "tarvix-check serve: %s\n", f.what());
                {
                    std::lock_guard<std::mutex> l(mutex_);
                    --anzahl_;
                }
                frei_.notify_all();
                continue;
            }
        }
        const Gelesen g = tausche(a, auftraege, antworten);
        if (g != Gelesen::Ok) {
            // The case being checked when the worker died or stalled gets that answer; the ones after
            // it go to another worker.
            if (g == Gelesen::Zeit) ::kill(a.pid, SIGKILL);
            const int s = zustand(a.pid);
            const Auftrag& betroffen = auftraege[antworten.size()];
            Antwort antwort;
            antwort.status = 2;
            if (g == Gelesen::Zeit) {
                antwort.art = Antwort::Art::Zeitueberschritten;
                std::ostringstream t;
                t << "the check took longer than " << fallZeit_ << " s; its worker process was ended";
                antwort.text = t.str();
            } else {
                antwort.art = Antwort::Art::Abgestuerzt;
                antwort.signal = WIFSIGNALED(s) ? WTERMSIG(s) : 0;
                const bool zeile = betroffen.darstellung == Darstellung::Zeile;
                // A batch line gets the words of the command line's batch.
                antwort.text = std::string("the worker process checking this ") + (zeile ? "line" : "case") +
                               (WIFSIGNALED(s) ? " was ended by signal " + (zeile ? std::to_string(antwort.signal)
                                                                                  : signalText(antwort.signal))
                                               : " ended with status " + std::to_string(WEXITSTATUS(s)));
            }
            antworten.push_back(std::move(antwort));
            try {
                ersetze(a);
            } catch (const std::exception& f) {
                // Without a replacement the pool has one worker less; the service goes on with the rest.
                std::fprintf(stderr, "tarvix-check serve: %s\n", f.what());
                {
                    std::lock_guard<std::mutex> l(mutex_);
                    --anzahl_;
                }
                frei_.notify_all();
                continue;
            }
        }
        {
            std::lock_guard<std::mutex> l(mutex_);
            freie_.push_back(a);
        }
        frei_.notify_one();
    }
    return antworten;
}

// Sends the cases not yet answered to the worker while it answers them (a worker answers each
// before it reads the next, so neither side may wait to send until the other reads); each answer
// is due within the case time after the one before.
Gelesen ArbeiterPool::tausche(Arbeiter& a, const std::vector<Auftrag>& auftraege, std::vector<Antwort>& antworten) {
    std::string aus;
    for (std::size_t i = antworten.size(); i < auftraege.size(); ++i) {
        const Auftrag& f = auftraege[i];
        aus += "A " + std::to_string(static_cast<int>(f.darstellung)) + " " + std::to_string(f.zeile) + " " +
               std::to_string(f.fall->size()) + "\n";
        aus += *f.fall;
    }
    const auto dauer = std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(fallZeit_));
    auto frist = Uhr::now() + dauer;
    std::size_t gesendet = 0;
    std::string puffer;
    std::size_t pos = 0;  // the answers before it are taken
    char stueck[65536];
    while (antworten.size() < auftraege.size()) {
        Antwort antwort;
        bool fehlerhaft = false;
        if (nimmAntwort(puffer, pos, antwort, fehlerhaft)) {
            antworten.push_back(std::move(antwort));
            frist = Uhr::now() + dauer;
            continue;
        }
        if (fehlerhaft) return Gelesen::Ende;  // not the protocol: the worker is replaced
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - Uhr::now()).count();
        if (rest <= 0) return Gelesen::Zeit;
        pollfd p{a.fd, static_cast<short>(POLLIN | (gesendet < aus.size() ? POLLOUT : 0)), 0};
        const int r = ::poll(&p, 1, static_cast<int>(rest) + 1);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) continue;
        if (p.revents & POLLIN) {
            const ssize_t k = ::read(a.fd, stueck, sizeof stueck);
            if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (k <= 0) return Gelesen::Ende;
            if (pos == puffer.size()) {
                puffer.clear();
                pos = 0;
            }
            puffer.append(stueck, static_cast<std::size_t>(k));
        } else if (p.revents & POLLOUT) {
            const ssize_t k = ::send(a.fd, aus.data() + gesendet, aus.size() - gesendet, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (k < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (k <= 0) return Gelesen::Ende;
            gesendet += static_cast<std::size_t>(k);
        } else {
            return Gelesen::Ende;  // hung up or failed
        }
    }
    return Gelesen::Ok;
}

}  // namespace tarvix_serve
