// A persistent pool of worker processes for request/response use: each request is taken by the
// thread that asked, which hands it to an idle worker over that worker's socket and waits there
// for the answer.
#include "core/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "core/worker_protocol.h"
#include "core/worker_transport.h"

namespace tarvix_core {

namespace {

const char* const kBeendet = "the worker pool has been shut down";
const char* const kKeinArbeiter = "no worker process could be started";
constexpr std::size_t kKeiner = static_cast<std::size_t>(-1);

long jetztMs() {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The reason in an error line {"zeile":N,"fehler":"..."}.
std::string grundAus(const std::string& json) {
    try {
        const auto d = nlohmann::json::parse(json);
        if (d.contains("fehler") && d["fehler"].is_string()) return d["fehler"].get<std::string>();
    } catch (const std::exception&) {
    }
    return std::string();
}

PoolAntwort nichtGeprueft(const PoolAuftrag& auftrag, PoolAntwort::Art art, const std::string& grund) {
    PoolAntwort a;
    a.art = art;
    a.status = 2;
    a.grund = grund;
    a.text = auftrag.form == Antwortform::Zeile ? fehlerZeile(auftrag.zeile, grund) : grund;
    return a;
}

bool sendeAlles(int fd, const std::string& text) {
    for (std::size_t p = 0; p < text.size();) {
        const ssize_t n = ::send(fd, text.data() + p, text.size() - p, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// The workers are slots; a request takes an idle one, or waits in line for the next one let go
// (which is then handed to it directly, so that only that request's thread is woken). Between
// the parent and its worker the only party is the kernel: one wake-up of the worker for the case,
// one of the waiting thread for the answer.
class ArbeiterPool::Innen {
public:
    // A request admitted: waiting for a slot, or holding one. Its thread waits on a lock of its
    // own, so that handing it a slot does not contend with every other request for the pool's.
    struct Anfrage {
        PoolAuftrag auftrag;
        bool selbst = false;  // it found an idle slot at once and sends its case itself
        // Set once by whoever gave it its slot or shut the pool down, under m:
        std::size_t platz = kKeiner;
        bool vergeben = false;  // it has its slot, and its case has been sent to the slot's worker
        bool beendet = false;   // the pool was shut down while it waited
        std::mutex m;
        std::condition_variable dran;
        // Of the send, for the wait for its answer:
        bool keinArbeiter = false;  // no worker could be started for it
        bool gesendet = false;      // its case went to the worker
        long frist = -1;            // until then its worker may take (-1: no limit)
    };

    Innen(Pruefumgebung& umgebung, const PoolOptionen& optionen) : optionen_(optionen) {
        if (optionen.arbeiter < 1) throw std::runtime_error("a worker pool needs at least one worker");
        umgebung.ladePlugin();
        if (!optionen_.uebernahme) {
            vemo::IniKonfiguration& k = umgebung.konfiguration();
            optionen_.uebernahme = [&k](const std::string& v) { return wendeVorgaengeAn(k, v); };
        }
        vermittler_ = std::make_unique<PoolVermittler>(umgebung, optionen_.herkunft);
        plaetze_.resize(static_cast<std::size_t>(optionen.arbeiter));
        for (Platz& p : plaetze_) {
            std::string fehler;
            if (!vermittler_->starte(p.pid, p.fd, fehler)) {
                schliesseAlle();
                throw std::runtime_error("cannot start a worker process: " + fehler);
            }
        }
    }

    ~Innen() {
        std::unique_lock<std::mutex> l(m_);
        ende_ = true;
        for (Anfrage* a : wartende_) {
            std::lock_guard<std::mutex> al(a->m);
            a->beendet = true;
            a->dran.notify_one();
        }
        wartende_.clear();
        // Requests being checked are answered first.
        leer_.wait(l, [this] { return laufend_ == 0; });
        l.unlock();
        schliesseAlle();
    }

    // Admits the request, on the caller's thread and in the order of the calls; null: it is answered
    // at once (a).
    std::unique_ptr<Anfrage> zulassen(PoolAuftrag& auftrag, PoolAntwort& a) {
        if (auftrag.fall.size() > kHoechsteFallGroesse) {
            // Too long to be a case: refused here, as the command line refuses it unread.
            a = nichtGeprueft(auftrag, PoolAntwort::Art::Abgelehnt, zuLangText());
            return nullptr;
        }
        std::lock_guard<std::mutex> l(m_);
        if (ende_) {
            a = nichtGeprueft(auftrag, PoolAntwort::Art::Beendet, kBeendet);
            return nullptr;
        }
        auto anfrage = std::make_unique<Anfrage>();
        std::size_t frei = kKeiner;
        if (wartende_.empty())
            for (std::size_t i = 0; i < plaetze_.size() && frei == kKeiner; ++i)
                if (!plaetze_[i].belegt) frei = i;
        const bool zaehlt = auftrag.form != Antwortform::Zeile;
        if (frei == kKeiner && zaehlt && optionen_.warteschlange > 0 && wartendeAnfragen_ >= optionen_.warteschlange) {
            a = nichtGeprueft(auftrag, PoolAntwort::Art::Ueberlastet,
                              "more than " + std::to_string(optionen_.warteschlange) +
                                  " requests are waiting for a worker");
            return nullptr;
        }
        anfrage->auftrag = std::move(auftrag);
        if (frei != kKeiner) {
            plaetze_[frei].belegt = true;
            anfrage->platz = frei;
            anfrage->selbst = true;
        } else {
            wartende_.push_back(anfrage.get());
            if (zaehlt) ++wartendeAnfragen_;
        }
        ++laufend_;
        return anfrage;
    }

    // Waits for a slot, checks the request on its worker and lets the slot go: to the request that
    // has waited longest, whose case is sent to the worker before its thread is woken, so that the
    // worker need not wait for that wake-up.
    PoolAntwort beantworte(Anfrage& anfrage) {
        if (!anfrage.selbst) {
            std::unique_lock<std::mutex> al(anfrage.m);
            anfrage.dran.wait(al, [&] { return anfrage.vergeben || anfrage.beendet; });
            if (!anfrage.vergeben) {
                al.unlock();
                PoolAntwort a = nichtGeprueft(anfrage.auftrag, PoolAntwort::Art::Beendet, kBeendet);
                std::lock_guard<std::mutex> l(m_);
                fertig();
                return a;
            }
        }
        const std::size_t i = anfrage.platz;
        if (anfrage.selbst) sende(plaetze_[i], anfrage);
        const PoolAntwort a = antwort(plaetze_[i], anfrage);
        Anfrage* naechste = nullptr;
        {
            std::lock_guard<std::mutex> l(m_);
            if (wartende_.empty()) {
                plaetze_[i].belegt = false;
            } else {
                naechste = wartende_.front();
                wartende_.pop_front();
                if (naechste->auftrag.form != Antwortform::Zeile) --wartendeAnfragen_;
            }
            // The next one is admitted and not yet answered: the pool does not end before it.
            fertig();
        }
        if (naechste != nullptr) {
            sende(plaetze_[i], *naechste);
            std::lock_guard<std::mutex> al(naechste->m);
            naechste->platz = i;
            naechste->vergeben = true;
            naechste->dran.notify_one();
        }
        return a;
    }

    int arbeiter() const { return optionen_.arbeiter; }

    std::vector<long> prozesse() const {
        std::lock_guard<std::mutex> l(m_);
        std::vector<long> laufend;
        for (const Platz& p : plaetze_)
            if (p.pid > 0) laufend.push_back(p.pid);
        return laufend;
    }

private:
    // A worker slot; pid and fd change only while a request holds it, pid under m_.
    struct Platz {
        long pid = -1;
        int fd = -1;
        bool belegt = false;
        std::string ausgang;  // the message to the worker, its memory used again
        std::string eingang;  // what came from the worker, not yet a whole answer
    };

    // Sends the request's case to the slot's worker, a new one if the last has ended.
    void sende(Platz& p, Anfrage& anfrage) {
        if (p.fd >= 0) {
            // An idle worker has nothing to say: a readable socket is one whose worker has ended
            // (killed from outside, say). That costs no request: it is replaced first.
            pollfd f{p.fd, POLLIN, 0};
            if (::poll(&f, 1, 0) > 0) {
                ::close(p.fd);
                p.fd = -1;
                int signal = 0;
                vermittler_->abschluss(p.pid, signal);
            }
        }
        if (p.fd < 0 && !ersetze(p)) {
            anfrage.keinArbeiter = true;
            return;
        }
        std::string& nachricht = p.ausgang;
        nachricht.clear();
        haengeFallAn(nachricht, anfrage.auftrag.form, anfrage.auftrag.zeile, anfrage.auftrag.fall);
        p.eingang.clear();
        anfrage.frist = optionen_.zeitLimit.count() > 0 ? jetztMs() + optionen_.zeitLimit.count() : -1;
        anfrage.gesendet = sendeAlles(p.fd, nachricht);
    }

    // The answer of the slot's worker to the request sent to it, or how the worker failed it. A
    // worker that ended or did not answer in time is replaced.
    PoolAntwort antwort(Platz& p, Anfrage& anfrage) {
        const PoolAuftrag& auftrag = anfrage.auftrag;
        if (anfrage.keinArbeiter) return nichtGeprueft(auftrag, PoolAntwort::Art::Beendet, kKeinArbeiter);
        bool zuLangsam = false;
        AntwortKopf kopf;
        std::size_t pos = 0;
        Lesestand stand = Lesestand::Unvollstaendig;
        if (anfrage.gesendet) {
            char puffer[1 << 16];
            for (;;) {
                pos = 0;
                stand = leseAntwortKopf(p.eingang.data(), p.eingang.size(), pos, kopf);
                if (stand != Lesestand::Unvollstaendig) break;
                pollfd f{p.fd, POLLIN, 0};
                const long rest = anfrage.frist < 0 ? -1 : std::max(0L, anfrage.frist - jetztMs());
                const int r = ::poll(&f, 1, static_cast<int>(std::min(rest, 1L << 30)));
                if (r < 0 && errno == EINTR) continue;
                if (r == 0) {
                    zuLangsam = true;
                    break;
                }
                const ssize_t n = ::recv(p.fd, puffer, sizeof puffer, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                p.eingang.append(puffer, static_cast<std::size_t>(n));
            }
        }
        if (stand == Lesestand::Ganz && pos == p.eingang.size()) return geprueft(p, auftrag, kopf);

        // The worker ended, broke the protocol or is too slow: it is ended and replaced.
        PoolVermittler::beende(p.pid);
        ::close(p.fd);
        p.fd = -1;
        int signal = 0;
        std::string grund = vermittler_->abschluss(p.pid, signal);
        PoolAntwort a;
        if (zuLangsam) {
            grund = "the worker process checking this line did not answer within " +
                    std::to_string(optionen_.zeitLimit.count()) + " ms";
            a = nichtGeprueft(auftrag, PoolAntwort::Art::Zeitueberschreitung, grund);
        } else {
            a = nichtGeprueft(auftrag, PoolAntwort::Art::Abgestuerzt, grund);
            a.signal = signal;
        }
        ersetze(p);
        return a;
    }

    // The worker's answer record, its configuration writes made in the order the answers come.
    PoolAntwort geprueft(Platz& p, const PoolAuftrag& auftrag, const AntwortKopf& kopf) {
        PoolAntwort a;
        a.status = kopf.status;
        std::string json = p.eingang.substr(kopf.anfang, kopf.json);
        if (kopf.vorgaenge > 0) {
            std::lock_guard<std::mutex> l(konfigM_);
            a.konfigFehler = optionen_.uebernahme(p.eingang.substr(kopf.anfang + kopf.json, kopf.vorgaenge));
        }
        if (kopf.abgelehnt) {
            a.art = PoolAntwort::Art::Abgelehnt;
            a.status = 2;
            if (auftrag.form == Antwortform::Zeile) {
                a.grund = grundAus(json);
                a.text = std::move(json);
            } else {
                a.grund = json;
                a.text = std::move(json);
            }
            return a;
        }
        a.art = PoolAntwort::Art::Geprueft;
        if (!a.konfigFehler.empty() && auftrag.form == Antwortform::Zeile) {
            a.status = 2;
            a.text = fehlerZeile(auftrag.zeile, a.konfigFehler);
        } else {
            a.text = std::move(json);
        }
        return a;
    }

    // A new worker in the slot (its old one collected); false when none can be started.
    bool ersetze(Platz& p) {
        long pid = -1;
        int fd = -1;
        std::string fehler;
        const bool ok = vermittler_->starte(pid, fd, fehler);
        std::lock_guard<std::mutex> l(m_);
        p.pid = ok ? pid : -1;
        p.fd = ok ? fd : -1;
        return ok;
    }

    // Under m_: a request admitted has been answered.
    void fertig() {
        if (--laufend_ == 0 && ende_) leer_.notify_all();
    }

    // Ends every worker: each reads the end of its socket and ends; the spawner waits for them.
    void schliesseAlle() {
        for (Platz& p : plaetze_) {
            if (p.fd >= 0) ::close(p.fd);
            p.fd = -1;
            p.pid = -1;
        }
        vermittler_.reset();
    }

    PoolOptionen optionen_;
    std::unique_ptr<PoolVermittler> vermittler_;
    mutable std::mutex m_;
    std::condition_variable leer_;
    std::vector<Platz> plaetze_;
    std::deque<Anfrage*> wartende_;  // in the order they came
    int wartendeAnfragen_ = 0;       // of wartende_, those that count against the queue's limit
    int laufend_ = 0;                // admitted and not yet answered
    bool ende_ = false;
    std::mutex konfigM_;  // the configuration writes, one answer's at a time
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
    for (PoolAuftrag& auftrag : auftraege) {
        PoolAntwort sofort;
        std::shared_ptr<Innen::Anfrage> anfrage = innen_->zulassen(auftrag, sofort);
        if (!anfrage) {
            std::promise<PoolAntwort> p;
            p.set_value(std::move(sofort));
            futures.push_back(p.get_future());
            continue;
        }
        // Admitted here, in the order of the requests; each waits for its worker on a thread of
        // its own.
        Innen* innen = innen_.get();
        futures.push_back(std::async(std::launch::async, [innen, anfrage] { return innen->beantworte(*anfrage); }));
    }
    return futures;
}

PoolAntwort ArbeiterPool::pruefe(PoolAuftrag auftrag) {
    PoolAntwort sofort;
    const std::unique_ptr<Innen::Anfrage> anfrage = innen_->zulassen(auftrag, sofort);
    if (!anfrage) return sofort;
    return innen_->beantworte(*anfrage);
}

int ArbeiterPool::arbeiter() const { return innen_->arbeiter(); }

std::vector<long> ArbeiterPool::prozesse() const { return innen_->prozesse(); }

}  // namespace tarvix_core
