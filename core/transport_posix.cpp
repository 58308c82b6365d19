// The transport of batch mode on Linux and other POSIX systems: a worker is a fork of this
// process and talks to the parent over a socket pair of its own.
#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// The worker: checks the pieces from the socket until its end.
[[noreturn]] void arbeiter(int sock, Pruefumgebung& umgebung) {
    std::FILE* ein = ::fdopen(sock, "r");
    if (ein == nullptr) ::_exit(3);
    KonfigAufzeichnung aufzeichnung(umgebung.konfiguration());
    vemo::service::UtilServiceFactory::setKonfigurationsService(&aufzeichnung);
    ZeilenLeser leser(ein, false);  // the parent has taken the line ends off already
    PluginHost& host = umgebung.host();
    vemo::IniKonfiguration& k = umgebung.konfiguration();
    const int status = arbeiterDienst(
        leser, [sock](const std::string& text) { return sendeAlles(sock, text.data(), text.size()); },
        [&](long nr, const std::string& zeile) { return pruefeImArbeiter(nr, zeile, host, k, aufzeichnung); });
    aufzeichnung.raeumeAuf();
    ::_exit(status);
}

class PosixTransport : public ArbeiterTransport {
public:
    explicit PosixTransport(Pruefumgebung& umgebung) : umgebung_(umgebung) {}
    ~PosixTransport() override { schliesseAlle(); }

    bool starte(std::size_t i) override {
        if (i >= plaetze_.size()) plaetze_.resize(i + 1);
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
            arbeiter(sock[1], umgebung_);
        }
        ::close(sock[1]);
        ::fcntl(sock[0], F_SETFL, ::fcntl(sock[0], F_GETFL) | O_NONBLOCK);
        plaetze_[i] = Platz();
        plaetze_[i].pid = pid;
        plaetze_[i].sock = sock[0];
        return true;
    }

    std::string startFehler() override { return std::strerror(fehler_); }

    void sende(std::size_t i, const std::string& bytes) override {
        Platz& p = plaetze_[i];
        if (p.sock < 0 || p.ende) return;
        p.ausgang.append(bytes);
        schiebe(p);
    }

    void warte(int eingabe, long ms, std::vector<TransportEreignis>& ereignisse) override {
        std::vector<pollfd> pfds;
        std::vector<std::size_t> wer;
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
        for (std::size_t j = 0; j < wer.size(); ++j) {
            const short r = pfds[j].revents;
            if (r == 0) continue;
            Platz& p = plaetze_[wer[j]];
            if (r & POLLOUT) schiebe(p);
            if (!(r & (POLLIN | POLLHUP | POLLERR))) continue;
            TransportEreignis e;
            e.arbeiter = wer[j];
            puffer_.resize(1u << 18);
            const ssize_t k = ::recv(p.sock, puffer_.data(), puffer_.size(), MSG_DONTWAIT);
            if (k > 0) {
                e.daten.assign(puffer_.data(), static_cast<std::size_t>(k));
            } else if (k == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                p.ende = true;
                e.ende = true;
            }
            if (!e.daten.empty() || e.ende) ereignisse.push_back(std::move(e));
        }
    }

    void beende(std::size_t i) override {
        if (i < plaetze_.size() && plaetze_[i].pid > 0) ::kill(plaetze_[i].pid, SIGKILL);
    }

    std::string abschluss(std::size_t i) override {
        Platz& p = plaetze_[i];
        if (p.sock >= 0) ::close(p.sock);
        std::string grund = "the worker process checking this line ended unexpectedly";
        int s = 0;
        if (p.pid > 0 && warteAuf(p.pid, s)) {
            if (WIFSIGNALED(s))
                grund = "the worker process checking this line was ended by signal " + std::to_string(WTERMSIG(s));
            else if (WIFEXITED(s))
                grund = "the worker process checking this line ended with status " + std::to_string(WEXITSTATUS(s));
        }
        // A worker that crashed left its dump folder behind.
        if (p.pid > 0) entferneArbeiterDumpOrdner(p.pid);
        p = Platz();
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

    static bool warteAuf(pid_t pid, int& s) {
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

    Pruefumgebung& umgebung_;
    std::vector<Platz> plaetze_;
    std::vector<char> puffer_;
    int fehler_ = 0;
};

}  // namespace

std::unique_ptr<ArbeiterTransport> arbeiterTransport(Pruefumgebung& umgebung) {
    return std::make_unique<PosixTransport>(umgebung);
}

}  // namespace tarvix_core

#endif
