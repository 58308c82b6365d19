// A batch request of the service on the command line's batch scheduler: the lines go to the
// workers in pieces, as many at once as the workers take, and come back in input order. The
// workers are forked by spawners made when the service started (a fork of the service once its
// threads run could inherit a lock held by one of them) and read the configuration folder as the
// writes answered so far left it.
#include "serve/batch_run.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/worker_transport.h"

namespace tarvix_serve {

using namespace tarvix_core;

Speicherrohr::Speicherrohr(std::size_t groesse) : ring_(std::max<std::size_t>(1, groesse)) {
    wecker_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wecker_ < 0) throw std::runtime_error(std::string("cannot make a wake-up descriptor: ") + std::strerror(errno));
}

Speicherrohr::~Speicherrohr() { ::close(wecker_); }

void Speicherrohr::stelleWecker() {
    const bool soll = gefuellt_ > 0 || ende_;
    if (soll == weckerGesetzt_) return;
    weckerGesetzt_ = soll;
    std::uint64_t wert = 1;
    [[maybe_unused]] const ssize_t k = soll ? ::write(wecker_, &wert, sizeof wert) : ::read(wecker_, &wert, sizeof wert);
}

bool Speicherrohr::schreibe(const char* p, std::size_t n) {
    std::unique_lock<std::mutex> l(m_);
    while (n > 0) {
        platz_.wait(l, [this] { return zu_ || gefuellt_ < ring_.size(); });
        if (zu_) return false;
        const bool warLeer = gefuellt_ == 0;
        // Into the free part, which may wrap round the ring's end.
        const std::size_t ab = (kopf_ + gefuellt_) % ring_.size();
        const std::size_t k = std::min(n, ring_.size() - gefuellt_);
        const std::size_t erstes = std::min(k, ring_.size() - ab);
        std::memcpy(ring_.data() + ab, p, erstes);
        std::memcpy(ring_.data(), p + erstes, k - erstes);
        gefuellt_ += k;
        p += k;
        n -= k;
        if (warLeer) {
            stelleWecker();
            daten_.notify_one();
        }
    }
    return true;
}

void Speicherrohr::ende() {
    std::lock_guard<std::mutex> l(m_);
    ende_ = true;
    stelleWecker();
    daten_.notify_one();
}

void Speicherrohr::schliesse() {
    std::lock_guard<std::mutex> l(m_);
    zu_ = true;
    platz_.notify_one();
}

std::size_t Speicherrohr::lies(char* ziel, std::size_t n) {
    std::unique_lock<std::mutex> l(m_);
    daten_.wait(l, [this] { return gefuellt_ > 0 || ende_; });
    const bool warVoll = gefuellt_ == ring_.size();
    const std::size_t k = std::min(n, gefuellt_);
    const std::size_t erstes = std::min(k, ring_.size() - kopf_);
    std::memcpy(ziel, ring_.data() + kopf_, erstes);
    std::memcpy(ziel + erstes, ring_.data(), k - erstes);
    kopf_ = (kopf_ + k) % ring_.size();
    gefuellt_ -= k;
    stelleWecker();
    if (warVoll && k > 0) platz_.notify_one();
    return k;
}

bool Speicherrohr::bereit() const {
    std::lock_guard<std::mutex> l(m_);
    return gefuellt_ > 0 || ende_;
}

StapelDienst::StapelDienst(Pruefumgebung& umgebung, const Herkunft& herkunft, int arbeiter, long zeitLimitMs,
                           std::function<std::string(const std::string&)> uebernahme)
    : arbeiter_(arbeiter), zeitLimitMs_(zeitLimitMs), uebernahme_(std::move(uebernahme)) {
    for (int i = 0; i < kGleichzeitig; ++i) transporte_.push_back(poolTransport(umgebung, herkunft));
}

StapelDienst::~StapelDienst() = default;

namespace {

// The transport of a batch as the scheduler sees it: when the batch is over and its workers are
// to end, the answer is finished first (beimSchluss), so that the client need not wait while one
// worker after the other ends.
class SchlussTransport : public ArbeiterTransport {
public:
    SchlussTransport(ArbeiterTransport& innen, std::function<void()> beimSchluss)
        : innen_(innen), beimSchluss_(std::move(beimSchluss)) {}
    bool starte(std::size_t a) override { return innen_.starte(a); }
    std::string startFehler() override { return innen_.startFehler(); }
    void sende(std::size_t a, const char* bytes, std::size_t n) override { innen_.sende(a, bytes, n); }
    void warte(int eingabe, long ms, std::vector<TransportEreignis>& e) override { innen_.warte(eingabe, ms, e); }
    void beende(std::size_t a) override { innen_.beende(a); }
    std::string abschluss(std::size_t a, int& signal) override { return innen_.abschluss(a, signal); }
    void schliesseAlle() override {
        if (beimSchluss_) beimSchluss_();
        innen_.schliesseAlle();
    }
    long jetztMs() override { return innen_.jetztMs(); }
    std::vector<long> prozesse() const override { return innen_.prozesse(); }

private:
    ArbeiterTransport& innen_;
    std::function<void()> beimSchluss_;
};

}  // namespace

bool StapelDienst::lauf(ZeilenQuelle& quelle, ErgebnisSenke& senke, const std::function<void()>& fertig) {
    std::unique_ptr<ArbeiterTransport> transport;
    {
        std::unique_lock<std::mutex> l(m_);
        frei_.wait(l, [this] { return !transporte_.empty(); });
        transport = std::move(transporte_.back());
        transporte_.pop_back();
    }
    VerteilerOptionen vo;
    vo.arbeiter = static_cast<std::size_t>(arbeiter_);
    vo.zeitLimitMs = zeitLimitMs_;
    bool gestartet = false;
    SchlussTransport schluss(*transport, [&] {
        if (gestartet && fertig) fertig();
    });
    Verteiler verteiler(
        vo, schluss, quelle, senke,
        // A line is never checked in the service's own process, where a crash would end the service.
        [](long nr, const std::string&) {
            return ZeilenAusgang{2, fehlerZeile(nr, "no worker process could be started")};
        },
        [this](long nr, ZeilenAntwort& a) {
            if (a.schreibvorgaenge.empty()) return;
            const std::string fehler = uebernahme_(a.schreibvorgaenge);
            if (!fehler.empty()) a.ausgang = {2, fehlerZeile(nr, fehler)};
        });
    verteiler.beiStart([&gestartet](bool ok) { gestartet = ok; });
    verteiler.lauf();
    const std::string startFehler = verteiler.startFehler();
    transport->schliesseAlle();
    {
        std::lock_guard<std::mutex> l(m_);
        transporte_.push_back(std::move(transport));
    }
    frei_.notify_one();
    if (!startFehler.empty()) {
        std::fprintf(stderr, "tarvix-check serve: cannot start a worker process for a batch: %s\n",
                     startFehler.c_str());
        return false;
    }
    return true;
}

}  // namespace tarvix_serve
