// The service's connections on the pools' threads: epoll over the sockets, cpp-httplib's request
// processing over requests that have come whole, the rest on threads of their own.
#include "serve/event_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/batch.h"
#include "serve/check_answer.h"

namespace tarvix_serve {

using namespace tarvix_core;
using Uhr = std::chrono::steady_clock;

namespace {

thread_local Aufschub* tAufschub = nullptr;
// The reactor whose work this thread is doing.
thread_local Reaktor* tReaktor = nullptr;
// The reactor whose work this thread does (a pool's thread does one reactor's, from its first
// turn on).
thread_local Reaktor* tFaden = nullptr;

// A request head longer than this is left to the thread of its own (cpp-httplib answers it).
constexpr std::size_t kKopfHoechstens = 8192;
// A body longer than this is left to the thread of its own: a case over the limit is read to its
// end there without being kept. The slack is room for a form's parts around its case.
constexpr std::size_t kKoerperHoechstens = kHoechsteFallGroesse + (64u << 10);
// Bytes a connection may have sent ahead while its answer is not yet out.
constexpr std::size_t kVorausHoechstens = 1u << 20;
// How often idle connections are looked at.
constexpr auto kFristenAlle = std::chrono::milliseconds(100);

void adresse(const sockaddr_storage& a, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

Enden endenVon(int fd) {
    Enden e;
    sockaddr_storage fern{}, nah{};
    socklen_t lf = sizeof fern, ln = sizeof nah;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&fern), &lf) == 0) adresse(fern, e.fernIp, e.fernPort);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&nah), &ln) == 0) adresse(nah, e.nahIp, e.nahPort);
    return e;
}

// A stream over a connection whose two ends are known.
class EndenStrom : public httplib::Stream {
public:
    EndenStrom(int fd, const Enden& enden) : fd_(fd), enden_(enden) {}
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = enden_.fernIp;
        port = enden_.fernPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = enden_.nahIp;
        port = enden_.nahPort;
    }
    socket_t socket() const override { return fd_; }

protected:
    const int fd_;

private:
    const Enden& enden_;
};

// One request that has come whole, read from memory; what cpp-httplib writes is kept.
class SpeicherStrom : public EndenStrom {
public:
    SpeicherStrom(const char* p, std::size_t n, int fd, const Enden& enden) : EndenStrom(fd, enden), p_(p), n_(n) {}
    bool is_readable() const override { return pos_ < n_; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ziel, size_t size) override {
        const std::size_t k = std::min(size, n_ - pos_);
        std::memcpy(ziel, p_ + pos_, k);
        pos_ += k;
        return static_cast<ssize_t>(k);
    }
    ssize_t write(const char* p, size_t size) override {
        aus.append(p, size);
        return static_cast<ssize_t>(size);
    }
    std::string aus;

private:
    const char* p_;
    std::size_t n_, pos_ = 0;
};

// A connection on a thread of its own: what was read of it first, then its socket, each wait
// bounded by the read or write timeout. It never reads the socket to ask whether the client is
// still there (a batch's body is read on another thread while its answer is written).
// Its own two ends, made before the stream that refers to them.
struct EigeneEnden {
    Enden enden;
};

class SocketStrom : private EigeneEnden, public EndenStrom {
public:
    SocketStrom(int fd, std::string vorgelesen, std::chrono::microseconds lesezeit,
                std::chrono::microseconds schreibzeit)
        : EigeneEnden{endenVon(fd)},
          EndenStrom(fd, EigeneEnden::enden),
          puffer_(std::move(vorgelesen)),
          lesezeit_(lesezeit),
          schreibzeit_(schreibzeit) {}
    bool is_readable() const override { return pos_ < puffer_.size() || warte(POLLIN, lesezeit_); }
    bool is_writable() const override { return warte(POLLOUT, schreibzeit_); }
    ssize_t read(char* ziel, size_t size) override {
        if (pos_ == puffer_.size()) {
            puffer_.resize(kStueck);
            pos_ = 0;
            ssize_t k;
            for (;;) {
                k = ::recv(fd_, puffer_.data(), kStueck, MSG_DONTWAIT);
                if (k >= 0) break;
                if (errno == EINTR) continue;
                if ((errno != EAGAIN && errno != EWOULDBLOCK) || !warte(POLLIN, lesezeit_)) break;
            }
            puffer_.resize(k > 0 ? static_cast<std::size_t>(k) : 0);
            if (k <= 0) return k;
        }
        const std::size_t k = std::min(size, puffer_.size() - pos_);
        std::memcpy(ziel, puffer_.data() + pos_, k);
        pos_ += k;
        return static_cast<ssize_t>(k);
    }
    ssize_t write(const char* p, size_t size) override {
        for (;;) {
            const ssize_t k = ::send(fd_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (k >= 0) return k;
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !warte(POLLOUT, schreibzeit_)) return -1;
        }
    }
    bool hatVorrat() const { return pos_ < puffer_.size(); }

private:
    static constexpr std::size_t kStueck = 1u << 14;
    bool warte(short was, std::chrono::microseconds zeit) const {
        const auto frist = Uhr::now() + zeit;
        for (;;) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - Uhr::now()).count();
            pollfd p{fd_, was, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, rest) + 1));
            if (r > 0) return (p.revents & POLLNVAL) == 0;
            if (r < 0 && errno != EINTR) return false;
            if (Uhr::now() >= frist) return false;
        }
    }

    std::string puffer_;
    std::size_t pos_ = 0;
    std::chrono::microseconds lesezeit_, schreibzeit_;
};

// cpp-httplib hands every accepted connection on at once: to a reactor, or a thread of its own.
class SofortQueue : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// A header's name against a name in lower case, in ASCII (header names are tokens).
bool gleichOhneFall(const char* a, std::size_t n, const char* b) {
    for (std::size_t i = 0; i < n; ++i) {
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + ('a' - 'A')) : a[i];
        if (b[i] == '\0' || c != b[i]) return false;
    }
    return b[n] == '\0';
}

// How long the request at p (its head ending at kopf, past the blank line) is in all, when the
// loop may run it: a head of plain lines, no Transfer-Encoding or Expect, a body of a known
// length, not the stream of /v1/batch. 0: it goes to a thread of its own.
std::size_t einfacheLaenge(const char* p, std::size_t kopf) {
    const char* ende = p + kopf;
    const char* zeile = static_cast<const char*>(std::memchr(p, '\n', kopf));
    if (zeile == nullptr) return 0;
    const char* leer = static_cast<const char*>(std::memchr(p, ' ', static_cast<std::size_t>(zeile - p)));
    if (leer == nullptr) return 0;
    const std::size_t methode = static_cast<std::size_t>(leer - p);
    const char* ziel = leer + 1;
    static const char stapel[] = "/v1/batch";
    if (static_cast<std::size_t>(zeile - ziel) >= sizeof stapel - 1 &&
        std::memcmp(ziel, stapel, sizeof stapel - 1) == 0)
        return 0;
    bool laenge = false;
    std::size_t koerper = 0;
    for (const char* z = zeile + 1; z < ende;) {
        const char* nl = static_cast<const char*>(std::memchr(z, '\n', static_cast<std::size_t>(ende - z)));
        if (nl == nullptr) return 0;
        const char* doppel = static_cast<const char*>(std::memchr(z, ':', static_cast<std::size_t>(nl - z)));
        if (doppel != nullptr) {
            const std::size_t n = static_cast<std::size_t>(doppel - z);
            if (gleichOhneFall(z, n, "transfer-encoding") || gleichOhneFall(z, n, "expect")) return 0;
            if (gleichOhneFall(z, n, "content-length")) {
                if (laenge) return 0;
                laenge = true;
                const char* w = doppel + 1;
                while (w < nl && (*w == ' ' || *w == '\t')) ++w;
                int ziffern = 0;
                for (; w < nl && *w >= '0' && *w <= '9'; ++w, ++ziffern) koerper = koerper * 10 + (*w - '0');
                while (w < nl && (*w == ' ' || *w == '\t' || *w == '\r')) ++w;
                if (ziffern == 0 || ziffern > 9 || w != nl || koerper > kKoerperHoechstens) return 0;
            }
        }
        z = nl + 1;
    }
    const bool ohneKoerper =
        (methode == 3 && std::memcmp(p, "GET", 3) == 0) || (methode == 4 && std::memcmp(p, "HEAD", 4) == 0);
    if (!laenge && !ohneKoerper) return 0;
    return kopf + koerper;
}

// A character of a header's name (a token).
bool istNamenszeichen(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$&'*+-.^_`|~", c) != nullptr;
}

bool beginntOhneFall(std::string_view text, const char* anfang) {
    const std::size_t n = std::strlen(anfang);
    return text.size() >= n && gleichOhneFall(text.data(), n, anfang);
}

}  // namespace

bool gewoehnlichePruefung(const char* p, std::size_t kopf, std::size_t laenge, GewoehnlichePruefung& g) {
    static const char anfrage[] = "POST /v1/check HTTP/1.1\r\n";
    constexpr std::size_t na = sizeof anfrage - 1;
    if (kopf < na + 2 || laenge < kopf || laenge - kopf > kHoechsteFallGroesse || std::memcmp(p, anfrage, na) != 0)
        return false;
    bool host = false, typ = false, mitLaenge = false, accept = false, verbindung = false, agent = false,
         kodierung = false;
    g = GewoehnlichePruefung();
    std::string_view acceptWert;
    // Every line up to the blank one that ends the head.
    for (std::size_t z = na; z + 2 < kopf;) {
        const char* anf = p + z;
        const char* nl = static_cast<const char*>(std::memchr(anf, '\n', kopf - z));
        if (nl == nullptr || nl == anf || nl[-1] != '\r') return false;
        const char* ende = nl - 1;
        const char* q = anf;
        while (q < ende && istNamenszeichen(*q)) ++q;
        if (q == anf || q == ende || *q != ':') return false;
        const std::size_t nameLaenge = static_cast<std::size_t>(q - anf);
        ++q;
        while (q < ende && (*q == ' ' || *q == '\t')) ++q;
        const std::string_view wert(q, static_cast<std::size_t>(ende - q));
        // cpp-httplib decodes %-escapes in a header's value and drops surrounding blanks: a value
        // with either, or none at all, goes the present way.
        if (wert.empty() || wert.back() == ' ' || wert.back() == '\t') return false;
        for (const char c : wert) {
            const auto b = static_cast<unsigned char>(c);
            if (c == '%' || (b < 0x20 && c != '\t') || b == 0x7f) return false;
        }
        const auto einmal = [](bool& gesehen) { return !std::exchange(gesehen, true); };
        if (gleichOhneFall(anf, nameLaenge, "host")) {
            if (!einmal(host)) return false;
        } else if (gleichOhneFall(anf, nameLaenge, "content-type")) {
            // The page's form (multipart) is read by cpp-httplib.
            if (!einmal(typ) || beginntOhneFall(wert, "multipart")) return false;
        } else if (gleichOhneFall(anf, nameLaenge, "content-length")) {
            if (!einmal(mitLaenge) || wert.size() > 9 || wert.find_first_not_of("0123456789") != std::string_view::npos)
                return false;
            std::size_t zahl = 0;
            for (const char c : wert) zahl = zahl * 10 + static_cast<std::size_t>(c - '0');
            if (zahl != laenge - kopf) return false;
        } else if (gleichOhneFall(anf, nameLaenge, "accept")) {
            if (!einmal(accept)) return false;
            acceptWert = wert;
        } else if (gleichOhneFall(anf, nameLaenge, "connection")) {
            if (!einmal(verbindung)) return false;
            // cpp-httplib closes on exactly "close"; any other value but keep-alive goes its way.
            if (wert == "close")
                g.schliessen = true;
            else if (wert != "keep-alive" && wert != "Keep-Alive")
                return false;
        } else if (gleichOhneFall(anf, nameLaenge, "user-agent")) {
            if (!einmal(agent)) return false;
        } else if (gleichOhneFall(anf, nameLaenge, "accept-encoding")) {
            // cpp-httplib may compress an answer; "identity" asks it not to.
            if (!einmal(kodierung) || wert != "identity") return false;
        } else {
            return false;
        }
        z = static_cast<std::size_t>(nl + 1 - p);
    }
    if (!mitLaenge) return false;
    g.form = gewuenschteForm(acceptWert);
    g.koerper = kopf;
    return true;
}

std::string antwortKopf(int status, const char* typ, std::size_t laenge, bool spaeter, bool schliessen,
                        std::chrono::seconds ruhezeit, std::size_t hoechsteAnfragen) {
    const char* grund = "Internal Server Error";
    switch (status) {
        case 200: grund = "OK"; break;
        case 422: grund = "Unprocessable Entity"; break;
        case 503: grund = "Service Unavailable"; break;
        case 504: grund = "Gateway Timeout"; break;
        default: break;
    }
    // The headers in cpp-httplib's order, its header map's: by name, without regard to case.
    // Written without printf: one head for every request.
    std::string kopf;
    kopf.reserve(200);
    kopf += "HTTP/1.1 ";
    haengeZahlAn(kopf, status);
    kopf += ' ';
    kopf += grund;
    kopf += "\r\n";
    if (schliessen) kopf += "Connection: close\r\n";
    kopf += "Content-Length: ";
    haengeZahlAn(kopf, laenge);
    kopf += "\r\nContent-Type: ";
    kopf += typ;
    kopf += "\r\n";
    if (!schliessen) {
        kopf += "Keep-Alive: timeout=";
        haengeZahlAn(kopf, static_cast<long long>(ruhezeit.count()));
        kopf += ", max=";
        haengeZahlAn(kopf, hoechsteAnfragen);
        kopf += "\r\n";
    }
    if (spaeter) kopf += "Retry-After: 1\r\n";
    kopf += "\r\n";
    return kopf;
}

Aufschub* aktuellerAufschub() { return tAufschub; }

bool merkeZugriffszeile(const char* zeile, std::size_t n) {
    Reaktor* r = tReaktor;
    if (r == nullptr) return false;
    r->protokoll_.append(zeile, n);
    return true;
}

void Reaktor::schreibeProtokoll() {
    // One write of whole lines: a file's or pipe's writes are not mixed with another thread's.
    for (std::size_t ab = 0; ab < protokoll_.size();) {
        const ssize_t k = ::write(STDERR_FILENO, protokoll_.data() + ab, protokoll_.size() - ab);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        ab += static_cast<std::size_t>(k);
    }
    protokoll_.clear();
}

// ---- the reactor ----

Reaktor::Reaktor(int teil) : teil_(teil) {
    ep_ = ::epoll_create1(EPOLL_CLOEXEC);
    wecker_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (ep_ < 0 || wecker_ < 0) throw std::runtime_error("cannot make a connection loop's epoll set");
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = wecker_;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, wecker_, &e);
}

Reaktor::~Reaktor() {
    schreibeProtokoll();
    for (auto& [fd, v] : verbindungen_) ::close(fd);
    {
        std::lock_guard<std::mutex> l(m_);
        for (const int fd : neu_) ::close(fd);
    }
    ::close(wecker_);
    ::close(ep_);
}

void Reaktor::weckeMich() {
    const std::uint64_t eins = 1;
    [[maybe_unused]] const ssize_t n = ::write(wecker_, &eins, sizeof eins);
}

void Reaktor::nimmAuf(int fd) {
    ++anzahl_;
    {
        std::lock_guard<std::mutex> l(m_);
        neu_.push_back(fd);
    }
    post_ = true;
    weckeMich();
}

void Reaktor::liefere(int fd, std::uint64_t nummer, PoolAntwort&& antwort) {
    {
        std::lock_guard<std::mutex> l(m_);
        lieferungen_.push_back({fd, nummer, std::move(antwort)});
    }
    post_ = true;
    // An answer handed over on this reactor's own thread (by its pool) is taken before the
    // thread waits again.
    if (tFaden != this) weckeMich();
}

void Reaktor::stoppe() {
    stopp_ = true;
    post_ = true;
    weckeMich();
}

long Reaktor::wartezeitMs() {
    if (post_) return 0;

    if (verbindungen_.empty()) return -1;
    return stopp_ ? 10 : std::chrono::duration_cast<std::chrono::milliseconds>(kFristenAlle).count();
}

bool Reaktor::arbeite(bool dateiBereit) {
    tReaktor = this;
    tFaden = this;
    gab_ = false;
    for (int runde = 0; runde < 2; ++runde) {
        if (post_.exchange(false)) {
            std::vector<int> neu;
            std::vector<Lieferung> lieferungen;
            {
                std::lock_guard<std::mutex> l(m_);
                neu.swap(neu_);
                lieferungen.swap(lieferungen_);
            }
            for (const int fd : neu) uebernimm(fd);
            for (Lieferung& l : lieferungen) antworte(l);
        }
        // Before the thread waits, the wait itself tells whether a connection or the wake-up has
        // something: asking here as well would be a system call more for nothing.
        if (!dateiBereit) break;
        epoll_event ereignisse[64];
        const int n = ::epoll_wait(ep_, ereignisse, 64, 0);
        bool geweckt = false;
        for (int i = 0; i < n; ++i) {
            const int fd = ereignisse[i].data.fd;
            if (fd == wecker_) {
                std::uint64_t wert;
                [[maybe_unused]] const ssize_t k = ::read(wecker_, &wert, sizeof wert);
                geweckt = true;
                continue;
            }
            const auto it = verbindungen_.find(fd);
            if (it == verbindungen_.end()) continue;
            Verbindung& v = it->second;
            const std::uint64_t nummer = v.nummer;
            if (ereignisse[i].events & EPOLLOUT) schiebe(v);
            // schiebe may have closed it (and its descriptor may already be another's).
            const auto noch = verbindungen_.find(fd);
            if (noch == verbindungen_.end() || noch->second.nummer != nummer) continue;
            if (ereignisse[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) lese(noch->second);
        }
        if (!geweckt && !post_) break;
    }
    const auto jetzt = Uhr::now();
    if (stopp_ || jetzt - geprueft_ >= kFristenAlle) {
        geprueft_ = jetzt;
        pruefeFristen();
    }
    // The lines of this turn go out before the thread waits again: they are not held while
    // later requests, on other threads, are answered and logged.
    if (!protokoll_.empty()) schreibeProtokoll();
    tReaktor = nullptr;
    return gab_;
}

void Reaktor::uebernimm(int fd) {
    if (stopp_) {
        ::close(fd);
        --anzahl_;
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int ja = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &ja, sizeof ja);
    Verbindung& v = verbindungen_[fd];
    v = Verbindung();
    v.fd = fd;
    v.nummer = naechsteNummer_++;
    v.zuletzt = Uhr::now();
    v.enden = endenVon(fd);
    epoll_event e{};
    e.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    e.data.fd = fd;
    if (::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &e) != 0) return schliesse(v);
    // Bytes that came before it was watched give no edge.
    lese(v);
}

void Reaktor::lese(Verbindung& v) {
    v.angehalten = false;
    while (!v.ende) {
        // A client that sends on while its answer waits for the pool or for the client to take it
        // is not read beyond this; it is read again once the answer is out.
        if ((v.inArbeit || v.gesendet < v.aus.size()) && v.ein.size() - v.ab >= kVorausHoechstens) {
            v.angehalten = true;
            break;
        }
        if (v.ab > 0 && v.ab == v.ein.size()) {
            v.ein.clear();
            v.ab = 0;
        }
        // Into the reactor's buffer, not a connection's grown and zeroed for the most a read
        // may bring: only what came is copied.
        const ssize_t k = ::recv(v.fd, lesePuffer_, sizeof lesePuffer_, MSG_DONTWAIT);
        if (k > 0) {
            v.ein.append(lesePuffer_, static_cast<std::size_t>(k));
            v.zuletzt = Uhr::now();
            if (static_cast<std::size_t>(k) < sizeof lesePuffer_) break;
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        v.ende = true;  // the end of the client's sending, or an error
        break;
    }
    verarbeite(v);
}

void Reaktor::verarbeite(Verbindung& v) {
    while (!v.inArbeit && !v.schliessen && v.gesendet == v.aus.size()) {
        const char* p = v.ein.data() + v.ab;
        const std::size_t n = v.ein.size() - v.ab;
        if (n == 0) {
            if (v.ende) schliesse(v);
            return;
        }
        if (stopp_ || server_ == nullptr || !server_->laeuft()) return schliesse(v);
        // The head's end; a request not whole yet is served on a thread of its own.
        std::size_t kopf = 0;
        const std::size_t suche = std::min(n, kKopfHoechstens);
        for (std::size_t i = 3; i < suche; ++i)
            if (p[i] == '\n' && p[i - 1] == '\r' && p[i - 2] == '\n' && p[i - 3] == '\r') {
                kopf = i + 1;
                break;
            }
        const std::size_t laenge = kopf > 0 ? einfacheLaenge(p, kopf) : 0;
        if (laenge == 0 || laenge > n) return uebergib(v);
        GewoehnlichePruefung g;
        if (gewoehnlichePruefung(p, kopf, laenge, g)) {
            const int fd = v.fd;
            const std::uint64_t nummer = v.nummer;
            if (pruefeEigen(v, p, laenge, g)) return;
            // Answered at once (no place was left); sende may have closed it.
            const auto noch = verbindungen_.find(fd);
            if (noch == verbindungen_.end() || noch->second.nummer != nummer) return;
            continue;
        }

        Aufschub a;
        a.anfang = Uhr::now();
        SpeicherStrom strom(p, laenge, v.fd, v.enden);
        const bool letzte = static_cast<std::size_t>(v.anfragen + 1) >= server_->hoechsteAnfragen();
        bool geschlossen = false;
        tAufschub = &a;
        const bool ok = server_->bearbeite(strom, letzte, geschlossen);
        tAufschub = nullptr;
        ++v.anfragen;
        if (a.aufgeschoben) {
            // The request stays where it is until it is run again with its answer.
            v.anfrage = laenge;
            v.inArbeit = true;
            v.anfang = a.anfang;
            const int fd = v.fd;
            const std::uint64_t nummer = v.nummer;
            pool_->reiche(std::move(a.auftrag), teil_,
                          [this, fd, nummer](PoolAntwort&& antwort) { liefere(fd, nummer, std::move(antwort)); });
            gab_ = true;
            return;
        }
        v.ab += laenge;
        if (!ok || geschlossen || letzte) v.schliessen = true;
        const int fd = v.fd;
        const std::uint64_t nummer = v.nummer;
        sende(v, strom.aus);
        // sende may have closed it (v is gone then).
        const auto noch = verbindungen_.find(fd);
        if (noch == verbindungen_.end() || noch->second.nummer != nummer) return;
    }
}

void Reaktor::antworte(Lieferung& l) {
    const auto it = verbindungen_.find(l.fd);
    if (it == verbindungen_.end() || it->second.nummer != l.nummer) return;  // the client has gone
    Verbindung& v = it->second;
    const bool angehalten = v.angehalten;
    const int fd = v.fd;
    if (v.eigen) {
        antworteEigen(v, std::move(l.antwort));
    } else {
        Aufschub a;
        a.phase = Aufschub::Phase::Antworten;
        a.antwort = std::move(l.antwort);
        a.anfang = v.anfang;
        SpeicherStrom strom(v.ein.data() + v.ab, v.anfrage, v.fd, v.enden);
        strom.aus.reserve(a.antwort.text.size() + 512);
        const bool letzte = static_cast<std::size_t>(v.anfragen) >= server_->hoechsteAnfragen();
        bool geschlossen = false;
        tAufschub = &a;
        const bool ok = server_->bearbeite(strom, letzte || stopp_, geschlossen);
        tAufschub = nullptr;
        v.inArbeit = false;
        v.ab += v.anfrage;
        v.anfrage = 0;
        if (!ok || geschlossen || letzte || stopp_) v.schliessen = true;
        sende(v, strom.aus);
    }
    const auto noch = verbindungen_.find(fd);
    if (noch == verbindungen_.end() || noch->second.nummer != l.nummer) return;
    if (angehalten)
        lese(noch->second);
    else
        verarbeite(noch->second);
}

bool Reaktor::pruefeEigen(Verbindung& v, const char* p, std::size_t laenge, const GewoehnlichePruefung& g) {
    ++v.anfragen;
    v.anfang = Uhr::now();
    v.pruefung = g;
    v.anfrage = laenge;
    if (!pool_->reserviere()) {
        antworteEigen(v, pool_->ueberlastet());
        return false;
    }
    v.inArbeit = true;
    v.eigen = true;
    const int fd = v.fd;
    const std::uint64_t nummer = v.nummer;
    pool_->reiche({std::string(p + g.koerper, laenge - g.koerper), g.form, 1}, teil_,
                  [this, fd, nummer](PoolAntwort&& antwort) { liefere(fd, nummer, std::move(antwort)); });
    gab_ = true;
    return true;
}

// As cpp-httplib answers the same request: the same status, headers, body and access line.
void Reaktor::antworteEigen(Verbindung& v, PoolAntwort&& antwort) {
    const Pruefantwort a = pruefantwort(std::move(antwort), v.pruefung.form, false);
    const bool letzte = static_cast<std::size_t>(v.anfragen) >= server_->hoechsteAnfragen();
    const bool schliessen = v.pruefung.schliessen || letzte || stopp_;
    const std::string kopf = antwortKopf(a.status, a.typ, a.koerper.size(), a.spaeter, schliessen,
                                         server_->ruhezeitSekunden(), server_->hoechsteAnfragen());
    schreibeZugriffszeile("POST", "/v1/check", a.status, v.anfang, 1);
    v.inArbeit = false;
    v.eigen = false;
    v.ab += v.anfrage;
    v.anfrage = 0;
    if (schliessen) v.schliessen = true;
    sende(v, kopf, a.koerper);
}

void Reaktor::sende(Verbindung& v, const std::string& text, const std::string& dazu) {
    if (v.gesendet == v.aus.size()) {
        v.aus.clear();
        v.gesendet = 0;
        // Both parts in one system call; what the socket does not take waits in aus.
        const std::size_t ganz = text.size() + dazu.size();
        std::size_t ab = 0;
        while (ab < ganz) {
            iovec teile[2];
            int anzahl = 0;
            if (ab < text.size()) teile[anzahl++] = {const_cast<char*>(text.data()) + ab, text.size() - ab};
            const std::size_t abDazu = ab > text.size() ? ab - text.size() : 0;
            if (abDazu < dazu.size()) teile[anzahl++] = {const_cast<char*>(dazu.data()) + abDazu, dazu.size() - abDazu};
            msghdr m{};
            m.msg_iov = teile;
            m.msg_iovlen = static_cast<std::size_t>(anzahl);
            const ssize_t k = ::sendmsg(v.fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (k > 0) {
                ab += static_cast<std::size_t>(k);
                continue;
            }
            if (k < 0 && errno == EINTR) continue;
            if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return schliesse(v);  // the client has gone
        }
        if (ab == ganz) {
            v.zuletzt = Uhr::now();
            if (v.schliessen) schliesse(v);
            return;
        }
        if (ab < text.size()) {
            v.aus.assign(text, ab, std::string::npos);
            v.aus += dazu;
        } else {
            v.aus.assign(dazu, ab - text.size(), std::string::npos);
        }
        v.ausSeit = Uhr::now();
        return;
    }
    v.aus += text;
    v.aus += dazu;
}

void Reaktor::schiebe(Verbindung& v) {
    if (v.gesendet == v.aus.size()) return;
    while (v.gesendet < v.aus.size()) {
        const ssize_t k =
            ::send(v.fd, v.aus.data() + v.gesendet, v.aus.size() - v.gesendet, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            v.gesendet += static_cast<std::size_t>(k);
            v.ausSeit = Uhr::now();
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        return schliesse(v);
    }
    v.aus.clear();
    v.gesendet = 0;
    v.zuletzt = Uhr::now();
    if (v.schliessen) return schliesse(v);
    if (v.angehalten)
        lese(v);
    else
        verarbeite(v);
}

void Reaktor::schliesse(Verbindung& v) {
    const int fd = v.fd;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    verbindungen_.erase(fd);
    --anzahl_;
}

void Reaktor::uebergib(Verbindung& v) {
    const int fd = v.fd;
    ::epoll_ctl(ep_, EPOLL_CTL_DEL, fd, nullptr);
    std::string vorgelesen = v.ein.substr(v.ab);
    const long anfragen = v.anfragen;
    verbindungen_.erase(fd);
    --anzahl_;
    server_->gibAbAnFaden(fd, std::move(vorgelesen), anfragen);
}

// Connections idle for the keep-alive time are closed, as cpp-httplib closes them, and those whose
// client takes no answer for the write timeout; when the service stops, every one that waits for
// nothing.
void Reaktor::pruefeFristen() {
    // server_ is set before the first connection comes (through the lock of nimmAuf).
    if (verbindungen_.empty()) return;
    const auto jetzt = Uhr::now();
    std::vector<int> zu;
    for (auto& [fd, v] : verbindungen_) {
        const bool wartetAufAntwort = v.inArbeit;
        const bool sendet = v.gesendet < v.aus.size();
        if (wartetAufAntwort) continue;
        if (sendet) {
            if (jetzt - v.ausSeit > server_->schreibzeit()) zu.push_back(fd);
            continue;
        }
        if (stopp_ || !server_->laeuft() || jetzt - v.zuletzt > server_->ruhezeit()) zu.push_back(fd);
    }
    for (const int fd : zu) schliesse(verbindungen_.at(fd));
}

// ---- the server ----

EreignisServer::EreignisServer(std::vector<Reaktor*> reaktoren, std::size_t threads)
    : reaktoren_(std::move(reaktoren)), faeden_(std::make_unique<httplib::ThreadPool>(threads)) {
    new_task_queue = [] { return new SofortQueue; };
}

EreignisServer::~EreignisServer() {
    if (faeden_) faeden_->shutdown();
}

bool EreignisServer::process_and_close_socket(socket_t sock) {
    Reaktor* bester = nullptr;
    for (Reaktor* r : reaktoren_)
        if (bester == nullptr || r->verbindungen() < bester->verbindungen()) bester = r;
    if (bester == nullptr) {
        gibAbAnFaden(sock, std::string(), 0);
        return true;
    }
    bester->nimmAuf(sock);
    return true;
}

void EreignisServer::gibAbAnFaden(int fd, std::string vorgelesen, long anfragen) {
    faeden_->enqueue(
        [this, fd, v = std::move(vorgelesen), anfragen]() mutable { aufFaden(fd, std::move(v), anfragen); });
}

// As cpp-httplib serves a connection: request after request while the client keeps it open and
// the service runs, each awaited for at most the keep-alive time.
void EreignisServer::aufFaden(int fd, std::string vorgelesen, long anfragen) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    SocketStrom strom(fd, std::move(vorgelesen),
                      std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_),
                      schreibzeit());
    std::size_t rest = keep_alive_max_count_ > static_cast<std::size_t>(anfragen)
                           ? keep_alive_max_count_ - static_cast<std::size_t>(anfragen)
                           : 1;
    const auto bereit = [&] {
        if (strom.hatVorrat()) return true;
        const auto frist = Uhr::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (laeuft() && Uhr::now() < frist) {
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 10);
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    };
    while (laeuft() && rest > 0 && bereit()) {
        bool geschlossen = false;
        if (!process_request(strom, rest == 1, geschlossen, nullptr) || geschlossen) break;
        --rest;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void EreignisServer::schliesseAb() {
    for (Reaktor* r : reaktoren_) r->stoppe();
    for (;;) {
        bool offen = false;
        for (Reaktor* r : reaktoren_) offen = offen || r->verbindungen() > 0;
        if (!offen) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    faeden_->shutdown();
    faeden_.reset();
}

}  // namespace tarvix_serve
