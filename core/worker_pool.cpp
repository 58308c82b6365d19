// A persistent pool of worker processes for request/response use: the batch scheduler without
// order over a queue of requests, run by a thread of the pool.
#include "core/worker_pool.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include "core/batch_scheduler.h"
#include "core/worker_protocol.h"
#include "core/worker_transport.h"

namespace tarvix_core {

namespace {

const char* const kBeendet = "the worker pool has been shut down";

// The pool's transport with the caller's own work (PoolNebenlauf) done between the waits: the
// wait watches the caller's descriptor too, and returns at once when that work handed the pool
// requests, which the scheduler then takes before it waits again.
class TransportMitNebenlauf : public ArbeiterTransport {
public:
    TransportMitNebenlauf(std::unique_ptr<ArbeiterTransport> innen, PoolNebenlauf& nebenlauf, int wecker)
        : innen_(std::move(innen)), nebenlauf_(nebenlauf) {
        // The scheduler waits on the pool's pipe only when it can take a request; the caller's
        // descriptor is watched always, with the pipe or alone.
        beide_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (beide_ < 0) throw std::runtime_error("cannot make the pool's epoll set");
        for (const int fd : {wecker, nebenlauf.datei()}) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.fd = fd;
            ::epoll_ctl(beide_, EPOLL_CTL_ADD, fd, &e);
        }
    }
    ~TransportMitNebenlauf() override { ::close(beide_); }

    bool starte(std::size_t i) override { return innen_->starte(i); }
    std::string startFehler() override { return innen_->startFehler(); }
    void sende(std::size_t i, const char* bytes, std::size_t n) override { innen_->sende(i, bytes, n); }
    void warte(int eingabe, long ms, std::vector<TransportEreignis>& ereignisse) override {
        if (nebenlauf_.arbeite(false)) ms = 0;
        const long grenze = nebenlauf_.wartezeitMs();
        if (grenze >= 0 && (ms < 0 || grenze < ms)) ms = grenze;
        const std::size_t vorher = ereignisse.size();
        innen_->warte(eingabe >= 0 ? beide_ : nebenlauf_.datei(), ms, ereignisse);
        // A wait ended by a worker's answer has mostly nothing for the caller: its descriptor
        // is asked every second time only. Was it ready too, the next wait returns at once.
        const bool nurArbeiter = ereignisse.size() > vorher && !uebersprungen_;
        uebersprungen_ = nurArbeiter;
        nebenlauf_.arbeite(!nurArbeiter);
    }
    void beende(std::size_t i) override { innen_->beende(i); }
    std::string abschluss(std::size_t i, int& signal) override { return innen_->abschluss(i, signal); }
    void schliesseAlle() override { innen_->schliesseAlle(); }
    long jetztMs() override { return innen_->jetztMs(); }
    std::vector<long> prozesse() const override { return innen_->prozesse(); }

private:
    std::unique_ptr<ArbeiterTransport> innen_;
    PoolNebenlauf& nebenlauf_;
    int beide_ = -1;
    bool uebersprungen_ = false;  // the last wait's end did not ask the caller's descriptor
};

}  // namespace

// The queue of requests is the scheduler's line source, the promises its sink. A pipe wakes the
// pool's thread when a request comes while it waits for its workers. The scheduler numbers the
// requests in the order it takes them; each number keeps its request's form and line number
// until it is answered.
class ArbeiterPool::Innen : public ZeilenQuelle, public ErgebnisSenke {
public:
    Innen(Pruefumgebung& umgebung, const PoolOptionen& optionen) : optionen_(optionen) {
        if (optionen.arbeiter < 1) throw std::runtime_error("a worker pool needs at least one worker");
        umgebung.ladePlugin();
        if (!optionen_.uebernahme) {
            vemo::IniKonfiguration& k = umgebung.konfiguration();
            optionen_.uebernahme = [&k](const std::string& v) { return wendeVorgaengeAn(k, v); };
        }
        if (::pipe2(wecker_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the pool's pipe");
        try {
            transport_ = poolTransport(umgebung, optionen_.herkunft);
            if (optionen_.nebenlauf != nullptr)
                transport_ =
                    std::make_unique<TransportMitNebenlauf>(std::move(transport_), *optionen_.nebenlauf, wecker_[0]);
        } catch (...) {
            schliesse();
            throw;
        }
        VerteilerOptionen vo;
        vo.arbeiter = static_cast<std::size_t>(optionen.arbeiter);
        vo.zeitLimitMs = static_cast<long>(optionen.zeitLimit.count());
        vo.ungeordnet = true;
        vo.verpacke = [this](std::string& aus, long nr, const std::string& fall) {
            Antwortform form;
            long zeile;
            {
                std::lock_guard<std::mutex> l(m_);
                const Offen& o = offen_.at(nr);
                form = o.form;
                zeile = o.zeile;
            }
            haengeFallAn(aus, form, zeile, fall);
        };
        verteiler_ = std::make_unique<Verteiler>(
            vo, *transport_, *this, *this,
            [this](long nr, const std::string&) {
                // No worker runs and none can be started: the request is not checked here, where a
                // crash would end the caller.
                std::lock_guard<std::mutex> l(m_);
                offen_.at(nr).art = PoolAntwort::Art::Beendet;
                return ZeilenAusgang{2, "no worker process could be started"};
            },
            [this](long nr, ZeilenAntwort& a) {
                // The writes are made here, in the order the answers come.
                std::string fehler;
                if (!a.schreibvorgaenge.empty()) fehler = optionen_.uebernahme(a.schreibvorgaenge);
                std::lock_guard<std::mutex> l(m_);
                Offen& o = offen_.at(nr);
                if (o.art == PoolAntwort::Art::Beendet) return;
                o.konfigFehler = std::move(fehler);
                o.signal = a.signal;
                switch (a.herkunft) {
                    case ZeilenAntwort::Herkunft::Abgestuerzt: o.art = PoolAntwort::Art::Abgestuerzt; break;
                    case ZeilenAntwort::Herkunft::ZuLangsam: o.art = PoolAntwort::Art::Zeitueberschreitung; break;
                    default: o.art = a.abgelehnt ? PoolAntwort::Art::Abgelehnt : PoolAntwort::Art::Geprueft;
                }
            });
        std::promise<bool> gestartet;
        std::future<bool> start = gestartet.get_future();
        verteiler_->beiStart([&gestartet](bool ok) { gestartet.set_value(ok); });
        faden_ = std::thread([this] {
            fadenId_ = std::this_thread::get_id();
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
        verteiler_.reset();
        transport_.reset();
        schliesse();
    }

    void einreichen(std::vector<std::pair<PoolAuftrag, Fertig>>& auftraege) {
        bool neu = false;
        // Requests not taken are answered once the lock is let go: fertig may take locks of its own.
        std::vector<std::pair<Fertig, PoolAntwort>> sofort;
        {
            std::lock_guard<std::mutex> l(m_);
            for (auto& [a, fertig] : auftraege) {
                if (ende_ || fertig_) {
                    sofort.emplace_back(std::move(fertig), nichtGeprueft(a, PoolAntwort::Art::Beendet, kBeendet));
                    continue;
                }
                if (a.fall.size() > kHoechsteFallGroesse) {
                    // Too long to be a case: refused here, as the command line refuses it unread.
                    sofort.emplace_back(std::move(fertig), nichtGeprueft(a, PoolAntwort::Art::Abgelehnt, zuLangText()));
                    continue;
                }
                const bool zaehlt = a.form != Antwortform::Zeile;
                // Those beyond one per worker wait, in the queue or in a busy worker's input.
                if (zaehlt && optionen_.warteschlange > 0 &&
                    offeneAnfragen_ >= optionen_.arbeiter + optionen_.warteschlange) {
                    sofort.emplace_back(std::move(fertig),
                                        nichtGeprueft(a, PoolAntwort::Art::Ueberlastet,
                                                      "more than " + std::to_string(optionen_.warteschlange) +
                                                          " requests are waiting for a worker"));
                    continue;
                }
                if (zaehlt) ++offeneAnfragen_;
                warteschlange_.emplace_back(std::move(a), std::move(fertig));
                neu = true;
            }
        }
        for (auto& [fertig, antwort] : sofort) fertig(std::move(antwort));
        if (!neu) return;
        weck_.notify_one();
        // The pool's own thread (its PoolNebenlauf) takes what it handed in before it waits.
        if (std::this_thread::get_id() != fadenId_) wecke();
    }

    int arbeiter() const { return optionen_.arbeiter; }
    std::vector<long> prozesse() const { return transport_->prozesse(); }

    // ---- the line source, called by the pool's thread ----
    bool naechste(std::string& zeile, bool& zuLang) override {
        std::unique_lock<std::mutex> l(m_);
        weck_.wait(l, [this] { return ende_ || !warteschlange_.empty(); });
        if (warteschlange_.empty()) return false;
        auto [auftrag, fertig] = std::move(warteschlange_.front());
        warteschlange_.pop_front();
        Offen& o = offen_[naechsteNr_++];
        o.fertig = std::move(fertig);
        o.form = auftrag.form;
        o.zeile = auftrag.zeile;
        zuLang = false;  // refused when it came
        zeile = std::move(auftrag.fall);
        return true;
    }
    bool weitereBereit() override {
        std::lock_guard<std::mutex> l(m_);
        if (ende_ || !warteschlange_.empty()) return true;
        // Nothing waits: the wake-up bytes of requests taken already are read off, so that the
        // pipe shows only requests still to come; without a system call when none was written
        // since (requests the pool's own thread handed in write none).
        if (!geweckt_.exchange(false)) return false;
        char puffer[256];
        while (::read(wecker_[0], puffer, sizeof puffer) > 0) {
        }
        return false;
    }
    int wartbareDatei() const override { return wecker_[0]; }

    // ---- the sink ----
    bool zeile(long nummer, const ZeilenAusgang& ausgang) override { return gib(nummer, ausgang.status, ausgang.json); }
    // The scheduler's answer text is the request's answer: moved, not copied a second time.
    bool uebernimmZeile(long nummer, ZeilenAusgang& ausgang) override {
        return gib(nummer, ausgang.status, std::move(ausgang.json));
    }
    bool gib(long nummer, int status, std::string json) {
        Offen o;
        {
            std::lock_guard<std::mutex> l(m_);
            const auto it = offen_.find(nummer);
            if (it == offen_.end()) return true;
            o = std::move(it->second);
            offen_.erase(it);
            if (o.form != Antwortform::Zeile) --offeneAnfragen_;
        }
        PoolAntwort a;
        a.art = o.art;
        a.status = status;
        a.signal = o.signal;
        a.konfigFehler = std::move(o.konfigFehler);
        switch (o.art) {
            case PoolAntwort::Art::Geprueft:
                a.text = std::move(json);
                if (!a.konfigFehler.empty() && o.form == Antwortform::Zeile) {
                    a.status = 2;
                    a.text = fehlerZeile(o.zeile, a.konfigFehler);
                }
                break;
            case PoolAntwort::Art::Abgelehnt:
                a.status = 2;
                if (o.form == Antwortform::Zeile) {
                    a.grund = grundAus(json);
                    a.text = std::move(json);
                } else {
                    a.grund = std::move(json);
                    a.text = a.grund;
                }
                break;
            case PoolAntwort::Art::Beendet:
                a.status = 2;
                a.grund = std::move(json);  // selbstPruefen's reason
                a.text = o.form == Antwortform::Zeile ? fehlerZeile(o.zeile, a.grund) : a.grund;
                break;
            default:
                // The scheduler's error line {"zeile":1,"fehler":grund}.
                a.status = 2;
                a.grund = grundAus(json);
                a.text = o.form == Antwortform::Zeile ? fehlerZeile(o.zeile, a.grund) : a.grund;
        }
        o.fertig(std::move(a));
        return true;
    }
    bool warten() override { return true; }

private:
    struct Offen {
        Fertig fertig;
        Antwortform form = Antwortform::Zeile;
        long zeile = 1;
        PoolAntwort::Art art = PoolAntwort::Art::Geprueft;
        int signal = 0;
        std::string konfigFehler;
    };

    // The reason in an error line {"zeile":N,"fehler":"..."}.
    static std::string grundAus(const std::string& json) {
        try {
            const auto d = nlohmann::json::parse(json);
            if (d.contains("fehler") && d["fehler"].is_string()) return d["fehler"].get<std::string>();
        } catch (const std::exception&) {
        }
        return std::string();
    }

    static PoolAntwort nichtGeprueft(const PoolAuftrag& auftrag, PoolAntwort::Art art, const std::string& grund) {
        PoolAntwort a;
        a.art = art;
        a.status = 2;
        a.grund = grund;
        a.text = auftrag.form == Antwortform::Zeile ? fehlerZeile(auftrag.zeile, grund) : grund;
        return a;
    }

    void wecke() {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(wecker_[1], &c, 1);  // a full pipe wakes as well
        // After the byte: a byte read off too late leaves the pipe readable for a turn, never
        // a byte unread with the mark gone.
        geweckt_ = true;
    }

    // The pool's thread has ended: what is left is answered Beendet.
    void beendeRest() {
        std::deque<std::pair<PoolAuftrag, Fertig>> rest;
        std::map<long, Offen> offen;
        {
            std::lock_guard<std::mutex> l(m_);
            fertig_ = true;
            rest.swap(warteschlange_);
            offen.swap(offen_);
            offeneAnfragen_ = 0;
        }
        for (auto& [auftrag, fertig] : rest) fertig(nichtGeprueft(auftrag, PoolAntwort::Art::Beendet, kBeendet));
        for (auto& [nr, o] : offen) {
            PoolAuftrag auftrag;
            auftrag.form = o.form;
            auftrag.zeile = o.zeile;
            o.fertig(nichtGeprueft(auftrag, PoolAntwort::Art::Beendet, kBeendet));
        }
    }

    void schliesse() {
        for (int& fd : wecker_)
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
    }

    PoolOptionen optionen_;
    std::unique_ptr<ArbeiterTransport> transport_;
    std::unique_ptr<Verteiler> verteiler_;
    std::thread faden_;
    std::atomic<std::thread::id> fadenId_{};
    std::mutex m_;
    std::condition_variable weck_;
    std::deque<std::pair<PoolAuftrag, Fertig>> warteschlange_;
    std::map<long, Offen> offen_;  // taken by the scheduler, by its number
    long naechsteNr_ = 1;
    // Requests not yet answered that count against the limit of those waiting (all but the
    // form Zeile): a request is given to a worker when it comes if one is idle.
    int offeneAnfragen_ = 0;
    bool ende_ = false;
    bool fertig_ = false;
    int wecker_[2] = {-1, -1};
    std::atomic<bool> geweckt_{false};  // a wake-up byte was written since the pipe was read off
};

ArbeiterPool::ArbeiterPool(Pruefumgebung& umgebung, const PoolOptionen& optionen)
    : innen_(std::make_unique<Innen>(umgebung, optionen)) {}

ArbeiterPool::~ArbeiterPool() = default;

std::future<PoolAntwort> ArbeiterPool::einreichen(PoolAuftrag auftrag) {
    std::vector<PoolAuftrag> a;
    a.push_back(std::move(auftrag));
    return std::move(einreichen(std::move(a)).front());
}

std::vector<std::future<PoolAntwort>> ArbeiterPool::einreichen(std::vector<PoolAuftrag> auftraege) {
    std::vector<std::future<PoolAntwort>> futures;
    futures.reserve(auftraege.size());
    std::vector<std::pair<PoolAuftrag, Fertig>> mit;
    mit.reserve(auftraege.size());
    for (PoolAuftrag& a : auftraege) {
        auto p = std::make_shared<std::promise<PoolAntwort>>();
        futures.push_back(p->get_future());
        mit.emplace_back(std::move(a), [p](PoolAntwort&& antwort) { p->set_value(std::move(antwort)); });
    }
    innen_->einreichen(mit);
    return futures;
}

void ArbeiterPool::einreichen(PoolAuftrag auftrag, Fertig fertig) {
    std::vector<std::pair<PoolAuftrag, Fertig>> mit;
    mit.emplace_back(std::move(auftrag), std::move(fertig));
    innen_->einreichen(mit);
}

PoolAntwort ArbeiterPool::pruefe(PoolAuftrag auftrag) { return einreichen(std::move(auftrag)).get(); }

int ArbeiterPool::arbeiter() const { return innen_->arbeiter(); }

std::vector<long> ArbeiterPool::prozesse() const { return innen_->prozesse(); }

}  // namespace tarvix_core
