// The transport of batch mode on Linux and other POSIX systems: a worker is a fork of this
// process (or, for a pool, of a spawner process forked when the pool was made) and talks to the
// parent over a socket pair of its own.
#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/line_reader.h"
#include "core/worker_protocol.h"
#include "core/worker_transport.h"

namespace tarvix_core {

namespace {

bool sendeAlles(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Room in the socket for a few pieces each way: a worker sends its answers without waiting for
// the parent to read each part, and neither side is woken for every few kilobytes.
void weiteSocket(int fd) {
    const int groesse = 1 << 19;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &groesse, sizeof groesse);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &groesse, sizeof groesse);
}

// Reads from fd until puffer holds a line end; false at the end of the socket.
bool liesZeile(int fd, std::string& puffer) {
    char stueck[256];
    while (puffer.find('\n') == std::string::npos) {
        const ssize_t k = ::read(fd, stueck, sizeof stueck);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        puffer.append(stueck, static_cast<std::size_t>(k));
    }
    return true;
}

// A worker forked by the spawner keeps only its own socket: a client's connection or another
// worker's socket left open here would outlive the parent's closing it.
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

// The worker: checks the pieces from the socket until its end. A worker of the spawner starts
// from the configuration as its folder holds it now (the parent has saved the writes answered
// since the spawner was made), or from the spawner's copy when the folder cannot be read.
[[noreturn]] void arbeiter(int sock, Pruefumgebung& umgebung, const Herkunft& herkunft, bool vomVermittler) {
    if (vomVermittler) schliesseFremdeSockets(sock);
    weiteSocket(sock);
    std::FILE* ein = ::fdopen(sock, "r");
    if (ein == nullptr) ::_exit(3);
    std::optional<vemo::IniKonfiguration> frisch;
    if (vomVermittler && !umgebung.optionen().konfigOrdner.empty()) {
        try {
            frisch.emplace(umgebung.optionen().konfigOrdner);
        } catch (const std::exception&) {
        }
    }
    vemo::IniKonfiguration& k = frisch ? *frisch : umgebung.konfiguration();
    KonfigAufzeichnung aufzeichnung(k);
    vemo::service::UtilServiceFactory::setKonfigurationsService(&aufzeichnung);
    ZeilenLeser leser(ein, false);  // the parent has taken the line ends off already
    PluginHost& host = umgebung.host();
    const int status = arbeiterDienst(
        leser, [sock](const std::string& text) { return sendeAlles(sock, text.data(), text.size()); },
        [&](long nr, const std::string& zeile) { return pruefeImArbeiter(nr, zeile, host, k, aufzeichnung); },
        [&](Antwortform form, long nr, const std::string& fall) {
            return beantworteImArbeiter(form, nr, fall, host, k, aufzeichnung, herkunft);
        });
    aufzeichnung.raeumeAuf();
    ::_exit(status);
}

// The spawner: a process forked while its parent had no other thread, which forks every worker
// of a pool. A worker forked by a parent whose other threads run could inherit a lock one of them
// held at that moment and hang on it. Requests on its socket: "F" starts a worker (answered with
// its process id and, passed along, the parent's end of its socket), "W pid" waits for that
// worker's end (answered "S status"); at the end of the socket it waits for every worker and ends.
[[noreturn]] void vermittler(int fd, Pruefumgebung& umgebung, const Herkunft& herkunft) {
    // Another spawner's socket held open here would keep that spawner from seeing its end.
    schliesseFremdeSockets(fd);
    std::string puffer;
    for (;;) {
        if (!liesZeile(fd, puffer)) break;
        const std::size_t ende = puffer.find('\n');
        const std::string befehl = puffer.substr(0, ende);
        puffer.erase(0, ende + 1);
        long pid = 0;
        if (befehl == "F") {
            int sv[2];
            pid_t neu = -1;
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
                neu = ::fork();
                if (neu == 0) {
                    ::close(fd);
                    ::close(sv[0]);
                    arbeiter(sv[1], umgebung, herkunft, true);
                }
                ::close(sv[1]);
                if (neu < 0) ::close(sv[0]);
            }
            const std::string text = std::to_string(neu < 0 ? -errno : static_cast<long>(neu)) + "\n";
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
            if (!ok) break;
        } else if (std::sscanf(befehl.c_str(), "W %ld", &pid) == 1) {
            int status = 0;
            pid_t r;
            while ((r = ::waitpid(static_cast<pid_t>(pid), &status, 0)) < 0 && errno == EINTR) {
            }
            const std::string antwort = "S " + std::to_string(r == static_cast<pid_t>(pid) ? status : -1) + "\n";
            if (!sendeAlles(fd, antwort.data(), antwort.size())) break;
        } else {
            break;
        }
    }
    int status = 0;
    while (::waitpid(-1, &status, 0) > 0 || errno == EINTR) {
    }
    ::_exit(0);
}

class PosixTransport : public ArbeiterTransport {
    // What one wait reads at most, from all workers together.
    static constexpr std::size_t kPufferGroesse = 1u << 18;

public:
    PosixTransport(Pruefumgebung& umgebung, const Herkunft* herkunft) : umgebung_(umgebung) {
        if (herkunft == nullptr) return;
        herkunft_ = *herkunft;
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
            throw std::runtime_error(std::string("cannot make the spawner's socket: ") + std::strerror(errno));
        std::fflush(nullptr);
        vermittlerPid_ = ::fork();
        if (vermittlerPid_ < 0) {
            ::close(sv[0]);
            ::close(sv[1]);
            throw std::runtime_error(std::string("cannot start the spawner: ") + std::strerror(errno));
        }
        if (vermittlerPid_ == 0) {
            ::close(sv[0]);
            vermittler(sv[1], umgebung_, herkunft_);
        }
        ::close(sv[1]);
        vermittlerFd_ = sv[0];
    }
    ~PosixTransport() override {
        schliesseAlle();
        if (vermittlerFd_ < 0) return;
        ::close(vermittlerFd_);  // the spawner ends at the end of its socket
        int s = 0;
        warteAuf(vermittlerPid_, s);
    }

    bool starte(std::size_t i) override {
        if (i >= plaetze_.size()) plaetze_.resize(i + 1);
        if (vermittlerFd_ >= 0) return starteDurchVermittler(i);
        int sock[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock) != 0) {
            fehler_ = errno;
            return false;
        }
        std::fflush(nullptr);  // nothing buffered may be written twice
        const pid_t pid = ::fork();
        if (pid < 0) {
            fehler_ = errno;
            ::close(sock[0]);
            ::close(sock[1]);
            return false;
        }
        if (pid == 0) {
            ::close(sock[0]);
            // Another worker's end held open here would keep that worker from seeing its end.
            for (const Platz& p : plaetze_)
                if (p.sock >= 0) ::close(p.sock);
            arbeiter(sock[1], umgebung_, herkunft_, false);
        }
        ::close(sock[1]);
        ::fcntl(sock[0], F_SETFL, ::fcntl(sock[0], F_GETFL) | O_NONBLOCK);
        weiteSocket(sock[0]);
        plaetze_[i] = Platz();
        plaetze_[i].pid = pid;
        plaetze_[i].sock = sock[0];
        merkePid(i, pid);
        return true;
    }

    std::string startFehler() override { return std::strerror(fehler_); }

    void sende(std::size_t i, const char* bytes, std::size_t n) override {
        Platz& p = plaetze_[i];
        if (p.sock < 0 || p.ende) return;
        // Nothing waits before them: what the socket takes now is not copied.
        while (p.ausgang.empty() && n > 0) {
            const ssize_t k = ::send(p.sock, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) break;
            bytes += k;
            n -= static_cast<std::size_t>(k);
        }
        if (n == 0) return;
        p.ausgang.append(bytes, n);
        schiebe(p);
    }

    void warte(int eingabe, long ms, std::vector<TransportEreignis>& ereignisse) override {
        std::vector<pollfd>& pfds = pfds_;
        std::vector<std::size_t>& wer = wer_;
        pfds.clear();
        wer.clear();
        for (std::size_t i = 0; i < plaetze_.size(); ++i) {
            const Platz& p = plaetze_[i];
            if (p.sock < 0 || p.ende) continue;
            short was = POLLIN;
            if (p.gesendet < p.ausgang.size()) was |= POLLOUT;
            pfds.push_back({p.sock, was, 0});
            wer.push_back(i);
        }
        if (eingabe >= 0) pfds.push_back({eingabe, POLLIN, 0});
        if (pfds.empty()) return;
        const int n = ::poll(pfds.data(), pfds.size(), ms < 0 ? -1 : static_cast<int>(std::min(ms, 1L << 30)));
        if (n <= 0) return;
        // Every worker's bytes go into the one buffer, each after the one before: nothing is
        // copied here. A worker left when it is full is read at the next wait, which comes at once.
        puffer_.resize(kPufferGroesse);
        std::size_t belegt = 0;
        for (std::size_t j = 0; j < wer.size(); ++j) {
            const short r = pfds[j].revents;
            if (r == 0) continue;
            Platz& p = plaetze_[wer[j]];
            if (r & POLLOUT) schiebe(p);
            if (!(r & (POLLIN | POLLHUP | POLLERR)) || kPufferGroesse - belegt < kPufferGroesse / 8) continue;
            TransportEreignis e;
            e.arbeiter = wer[j];
            const ssize_t k = ::recv(p.sock, puffer_.data() + belegt, kPufferGroesse - belegt, MSG_DONTWAIT);
            if (k > 0) {
                e.daten = std::string_view(puffer_.data() + belegt, static_cast<std::size_t>(k));
                belegt += static_cast<std::size_t>(k);
            } else if (k == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                p.ende = true;
                e.ende = true;
            }
            if (!e.daten.empty() || e.ende) ereignisse.push_back(e);
        }
    }

    void beende(std::size_t i) override {
        if (i < plaetze_.size() && plaetze_[i].pid > 0) ::kill(plaetze_[i].pid, SIGKILL);
    }

    std::string abschluss(std::size_t i, int& signal) override {
        Platz& p = plaetze_[i];
        if (p.sock >= 0) ::close(p.sock);
        std::string grund = "the worker process checking this line ended unexpectedly";
        signal = 0;
        int s = 0;
        if (p.pid > 0 && warteAuf(p.pid, s)) {
            if (WIFSIGNALED(s)) {
                signal = WTERMSIG(s);
                grund = "the worker process checking this line was ended by signal " + std::to_string(signal);
            } else if (WIFEXITED(s)) {
                grund = "the worker process checking this line ended with status " + std::to_string(WEXITSTATUS(s));
            }
        }
        // A worker that crashed left its dump folder behind.
        if (p.pid > 0) entferneArbeiterDumpOrdner(p.pid);
        p = Platz();
        merkePid(i, -1);
        return grund;
    }

    void schliesseAlle() override {
        // A worker reads the end of its input and ends.
        for (Platz& p : plaetze_)
            if (p.sock >= 0) ::shutdown(p.sock, SHUT_WR);
        for (Platz& p : plaetze_) {
            if (p.pid <= 0) continue;
            int s = 0;
            warteAuf(p.pid, s);
            if (p.sock >= 0) ::close(p.sock);
            if (!WIFEXITED(s) || WEXITSTATUS(s) != 0) entferneArbeiterDumpOrdner(p.pid);
            p = Platz();
        }
        std::lock_guard<std::mutex> l(pidMutex_);
        pids_.clear();
    }

    std::vector<long> prozesse() const override {
        std::lock_guard<std::mutex> l(pidMutex_);
        std::vector<long> laufend;
        for (const long p : pids_)
            if (p > 0) laufend.push_back(p);
        return laufend;
    }

    long jetztMs() override {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

private:
    struct Platz {
        pid_t pid = -1;
        int sock = -1;
        std::string ausgang;  // still to send
        std::size_t gesendet = 0;
        bool ende = false;
    };

    // The end of a worker of this process, or of the spawner's through the spawner.
    bool warteAuf(pid_t pid, int& s) {
        if (vermittlerFd_ >= 0 && pid != vermittlerPid_) {
            const std::string frage = "W " + std::to_string(pid) + "\n";
            std::string antwort;
            if (!sendeAlles(vermittlerFd_, frage.data(), frage.size()) || !liesZeile(vermittlerFd_, antwort))
                return false;
            return std::sscanf(antwort.c_str(), "S %d", &s) == 1 && s != -1;
        }
        for (;;) {
            if (::waitpid(pid, &s, 0) == pid) return true;
            if (errno != EINTR) return false;
        }
    }

    // Sends what the worker takes without waiting. What is sent goes: a worker that always has
    // more pieces coming may never have all of them sent at one moment.
    static void schiebe(Platz& p) {
        while (p.gesendet < p.ausgang.size()) {
            const ssize_t n = ::send(p.sock, p.ausgang.data() + p.gesendet, p.ausgang.size() - p.gesendet,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                p.gesendet += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;  // full, or the worker is gone: its end shows on the socket
        }
        if (p.gesendet == p.ausgang.size()) {
            p.ausgang.clear();
            p.gesendet = 0;
        } else if (p.gesendet >= p.ausgang.size() / 2) {
            p.ausgang.erase(0, p.gesendet);
            p.gesendet = 0;
        }
    }

    void merkePid(std::size_t i, pid_t pid) {
        std::lock_guard<std::mutex> l(pidMutex_);
        if (i >= pids_.size()) pids_.resize(i + 1, -1);
        pids_[i] = pid;
    }

    bool starteDurchVermittler(std::size_t i) {
        if (!sendeAlles(vermittlerFd_, "F\n", 2)) {
            fehler_ = EPIPE;
            return false;
        }
        char text[32] = {};
        iovec iov{text, sizeof text - 1};
        alignas(cmsghdr) char platz[CMSG_SPACE(sizeof(int))] = {};
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = platz;
        m.msg_controllen = sizeof platz;
        ssize_t n;
        while ((n = ::recvmsg(vermittlerFd_, &m, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
        }
        long pid = 0;
        int fd = -1;
        const cmsghdr* c = n > 0 ? CMSG_FIRSTHDR(&m) : nullptr;
        if (c != nullptr && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
        if (n <= 0 || std::sscanf(text, "%ld", &pid) != 1 || pid <= 0 || fd < 0) {
            if (fd >= 0) ::close(fd);
            fehler_ = pid < 0 ? static_cast<int>(-pid) : EPIPE;
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        weiteSocket(fd);
        plaetze_[i] = Platz();
        plaetze_[i].pid = static_cast<pid_t>(pid);
        plaetze_[i].sock = fd;
        merkePid(i, static_cast<pid_t>(pid));
        return true;
    }

    Pruefumgebung& umgebung_;
    Herkunft herkunft_;
    pid_t vermittlerPid_ = -1;
    int vermittlerFd_ = -1;
    std::vector<Platz> plaetze_;
    mutable std::mutex pidMutex_;
    std::vector<long> pids_;  // the process of each slot, -1 when none
    std::vector<char> puffer_;
    std::vector<pollfd> pfds_;  // of the wait, their memory used again
    std::vector<std::size_t> wer_;
    int fehler_ = 0;
};

}  // namespace

std::unique_ptr<ArbeiterTransport> arbeiterTransport(Pruefumgebung& umgebung) {
    return std::make_unique<PosixTransport>(umgebung, nullptr);
}

std::unique_ptr<ArbeiterTransport> poolTransport(Pruefumgebung& umgebung, const Herkunft& herkunft) {
    return std::make_unique<PosixTransport>(umgebung, &herkunft);
}

}  // namespace tarvix_core

#endif
