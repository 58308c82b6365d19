// A persistent pool of worker processes for request/response use: the batch scheduler without
// order over a queue of requests, run by a thread of the pool.
#include "core/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "core/batch_scheduler.h"
#include "core/worker_protocol.h"
#include "core/worker_transport.h"

namespace tarvix_core {

// The queue of requests is the scheduler's line source, the promises its sink. A pipe wakes the
// pool's thread when a request comes while it waits for its workers.
class ArbeiterPool::Innen : public ZeilenQuelle, public ErgebnisSenke {
public:
    Innen(Pruefumgebung& umgebung, const PoolOptionen& optionen) : umgebung_(umgebung) {
        if (optionen.arbeiter < 1) throw std::runtime_error("a worker pool needs at least one worker");
        umgebung_.ladePlugin();
        if (::pipe2(wecker_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the pool's pipe");
        transport_ = arbeiterTransport(umgebung_);
        VerteilerOptionen vo;
        vo.arbeiter = static_cast<std::size_t>(optionen.arbeiter);
        vo.zeitLimitMs = static_cast<long>(optionen.zeitLimit.count());
        vo.ungeordnet = true;
        vemo::IniKonfiguration& k = umgebung_.konfiguration();
        verteiler_ = std::make_unique<Verteiler>(
            vo, *transport_, *this, *this,
            [this](long nr, const std::string&) {
                // No worker runs and none can be started: the request is not checked here, where a
                // crash would end the service.
                std::lock_guard<std::mutex> l(m_);
                herkunft_[nr] = Herkunft::Beendet;
                return ZeilenAusgang{2, fehlerZeile(1, "no worker process could be started")};
            },
            [this, &k](long nr, ZeilenAntwort& a) {
                if (!a.schreibvorgaenge.empty()) {
                    const std::string fehler = wendeVorgaengeAn(k, a.schreibvorgaenge);
                    if (!fehler.empty()) a.ausgang = {2, fehlerZeile(1, fehler)};
                }
                std::lock_guard<std::mutex> l(m_);
                if (herkunft_.count(nr) == 0) herkunft_[nr] = static_cast<Herkunft>(a.herkunft);
            });
        std::promise<bool> gestartet;
        std::future<bool> start = gestartet.get_future();
        verteiler_->beiStart([&gestartet](bool ok) { gestartet.set_value(ok); });
        faden_ = std::thread([this] {
            verteiler_->lauf();
            beendeRest();
        });
        if (!start.get()) {
            faden_.join();
            const std::string grund = verteiler_->startFehler();
            schliesse();
            throw std::runtime_error("cannot start a worker process: " + grund);
        }
    }

    ~Innen() override {
        {
            std::lock_guard<std::mutex> l(m_);
            ende_ = true;
        }
        weck_.notify_all();
        wecke();
        if (faden_.joinable()) faden_.join();
        schliesse();
    }

    std::future<PoolAntwort> einreichen(std::string text) {
        std::promise<PoolAntwort> p;
        std::future<PoolAntwort> f = p.get_future();
        {
            std::lock_guard<std::mutex> l(m_);
            if (ende_ || fertig_) {
                p.set_value(beendet("the worker pool has been shut down"));
                return f;
            }
            warteschlange_.emplace_back(std::move(text), std::move(p));
        }
        weck_.notify_one();
        wecke();
        return f;
    }

    // ---- the line source, called by the pool's thread ----
    bool naechste(std::string& zeile, bool& zuLang) override {
        std::unique_lock<std::mutex> l(m_);
        weck_.wait(l, [this] { return ende_ || !warteschlange_.empty(); });
        if (warteschlange_.empty()) return false;
        auto [text, p] = std::move(warteschlange_.front());
        warteschlange_.pop_front();
        const long nr = naechsteNr_++;
        offen_.emplace(nr, std::move(p));
        zuLang = text.size() > kHoechsteFallGroesse;
        zeile = zuLang ? std::string() : std::move(text);
        return true;
    }
    bool weitereBereit() override {
        std::lock_guard<std::mutex> l(m_);
        if (ende_ || !warteschlange_.empty()) return true;
        // Nothing waits: the wake-up bytes of requests taken already are read off, so that the
        // pipe shows only requests still to come.
        char puffer[256];
        while (::read(wecker_[0], puffer, sizeof puffer) > 0) {
        }
        return false;
    }
    int wartbareDatei() const override { return wecker_[0]; }

    // ---- the sink ----
    bool zeile(long nummer, const ZeilenAusgang& ausgang) override {
        std::promise<PoolAntwort> p;
        PoolAntwort a;
        {
            std::lock_guard<std::mutex> l(m_);
            const auto it = offen_.find(nummer);
            if (it == offen_.end()) return true;
            p = std::move(it->second);
            offen_.erase(it);
            const auto h = herkunft_.find(nummer);
            a.art = h == herkunft_.end() ? PoolAntwort::Art::Geprueft : zuArt(h->second);
            if (h != herkunft_.end()) herkunft_.erase(h);
        }
        a.ausgang = ausgang;
        if (a.art != PoolAntwort::Art::Geprueft) a.grund = grundAus(ausgang.json);
        p.set_value(std::move(a));
        return true;
    }
    bool warten() override { return true; }

private:
    // As ZeilenAntwort::Herkunft, and one more for a request no worker could take.
    enum class Herkunft { Geprueft, Abgestuerzt, ZuLangsam, Beendet };

    static PoolAntwort::Art zuArt(Herkunft h) {
        switch (h) {
            case Herkunft::Abgestuerzt: return PoolAntwort::Art::Abgestuerzt;
            case Herkunft::ZuLangsam: return PoolAntwort::Art::Zeitueberschreitung;
            case Herkunft::Beendet: return PoolAntwort::Art::Beendet;
            default: return PoolAntwort::Art::Geprueft;
        }
    }

    // The reason in an error line {"zeile":1,"fehler":"..."}.
    static std::string grundAus(const std::string& json) {
        try {
            const auto d = nlohmann::json::parse(json);
            if (d.contains("fehler") && d["fehler"].is_string()) return d["fehler"].get<std::string>();
        } catch (const std::exception&) {
        }
        return std::string();
    }

    static PoolAntwort beendet(const std::string& grund) {
        PoolAntwort a;
        a.art = PoolAntwort::Art::Beendet;
        a.grund = grund;
        a.ausgang = {2, fehlerZeile(1, grund)};
        return a;
    }

    void wecke() {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(wecker_[1], &c, 1);  // a full pipe wakes as well
    }

    // The pool's thread has ended: what is left is answered Beendet.
    void beendeRest() {
        std::deque<std::pair<std::string, std::promise<PoolAntwort>>> rest;
        std::map<long, std::promise<PoolAntwort>> offen;
        {
            std::lock_guard<std::mutex> l(m_);
            fertig_ = true;
            rest.swap(warteschlange_);
            offen.swap(offen_);
        }
        for (auto& [text, p] : rest) p.set_value(beendet("the worker pool has been shut down"));
        for (auto& [nr, p] : offen) p.set_value(beendet("the worker pool has been shut down"));
    }

    void schliesse() {
        for (int& fd : wecker_)
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
    }

    Pruefumgebung& umgebung_;
    std::unique_ptr<ArbeiterTransport> transport_;
    std::unique_ptr<Verteiler> verteiler_;
    std::thread faden_;
    std::mutex m_;
    std::condition_variable weck_;
    std::deque<std::pair<std::string, std::promise<PoolAntwort>>> warteschlange_;
    std::map<long, std::promise<PoolAntwort>> offen_;  // taken by the scheduler, by line number
    std::map<long, Herkunft> herkunft_;
    long naechsteNr_ = 1;
    bool ende_ = false;
    bool fertig_ = false;
    int wecker_[2] = {-1, -1};
};

ArbeiterPool::ArbeiterPool(Pruefumgebung& umgebung, const PoolOptionen& optionen)
    : innen_(std::make_unique<Innen>(umgebung, optionen)) {}

ArbeiterPool::~ArbeiterPool() = default;

std::future<PoolAntwort> ArbeiterPool::einreichen(std::string fallText) {
    return innen_->einreichen(std::move(fallText));
}

PoolAntwort ArbeiterPool::pruefe(std::string fallText) { return einreichen(std::move(fallText)).get(); }

}  // namespace tarvix_core
