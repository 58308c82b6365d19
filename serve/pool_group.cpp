// The service's worker processes as pools of the core side by side, each on a processor.
#include "serve/pool_group.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <string>

namespace tarvix_serve {

using namespace tarvix_core;

namespace {

// A pool with requests that has not answered for this long is stuck or slow (a worker looping
// until its time limit, a processor taken by another program): requests for this processor then
// go to the pool with the fewest, as any other.
constexpr long kStockendMs = 10;
// Requests the pool on a thread's processor may have more than the pool with the fewest and still
// take the thread's request: waiting there behind two checks costs less than waking another
// processor (measured at 8 and 32 clients: 2 and 3 gave the most requests a second, 1 and "always
// the own processor's" fewer).
constexpr int kVorsprung = 2;

long jetztMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PoolVerbund::PoolVerbund(Pruefumgebung& umgebung, const PoolOptionen& basis, int arbeiter, int warteschlange,
                         const std::vector<PoolNebenlauf*>& nebenlaeufe)
    : arbeiter_(arbeiter), warteschlange_(warteschlange) {
    // A thread's processors pass to the threads it starts and the processes it forks: the pool's
    // thread and its spawner, and so every worker the spawner forks, replacements too.
    cpu_set_t vorher;
    CPU_ZERO(&vorher);
    std::vector<int> prozessoren;
    if (::pthread_getaffinity_np(::pthread_self(), sizeof vorher, &vorher) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &vorher)) prozessoren.push_back(c);
    const bool binden = prozessoren.size() > 1;
    const int pools = (arbeiter + kJePool - 1) / kJePool;
    // The pools keep the calling thread's scheduling policy. Under SCHED_BATCH a woken thread or
    // worker never preempts: on a processor that another program keeps busy, every hand-off then
    // waited for the end of that program's time slice (a single client's requests took 4 ms
    // instead of 0.1 ms whenever one processor was taken).
    const auto zurueck = [&] {
        if (binden) ::pthread_setaffinity_np(::pthread_self(), sizeof vorher, &vorher);
    };
    try {
        for (int i = 0; i < pools; ++i) {
            auto t = std::make_unique<Teil>();
            t->arbeiter = arbeiter / pools + (i < arbeiter % pools ? 1 : 0);
            if (binden) {
                t->prozessor = prozessoren[static_cast<std::size_t>(i) % prozessoren.size()];
                cpu_set_t einer;
                CPU_ZERO(&einer);
                CPU_SET(t->prozessor, &einer);
                ::pthread_setaffinity_np(::pthread_self(), sizeof einer, &einer);
            }
            PoolOptionen o = basis;
            o.arbeiter = t->arbeiter;
            o.warteschlange = 0;  // counted here, over every pool
            if (static_cast<std::size_t>(i) < nebenlaeufe.size())
                o.nebenlauf = nebenlaeufe[static_cast<std::size_t>(i)];
            t->pool = std::make_unique<ArbeiterPool>(umgebung, o);
            teile_.push_back(std::move(t));
        }
    } catch (...) {
        zurueck();
        throw;
    }
    zurueck();
}

PoolVerbund::~PoolVerbund() = default;

bool PoolVerbund::reserviere() {
    if (laufend_.fetch_add(1) < arbeiter_ + warteschlange_) return true;
    laufend_.fetch_sub(1);
    return false;
}

PoolAntwort PoolVerbund::ueberlastet() const {
    PoolAntwort a;
    a.art = PoolAntwort::Art::Ueberlastet;
    a.grund = "more than " + std::to_string(warteschlange_) + " requests are waiting for a worker";
    a.text = a.grund;
    return a;
}

// The pool with the fewest requests, or the preferred one (on the caller's processor, or the
// caller's own) when that has at most kVorsprung more and is answering.
PoolVerbund::Teil& PoolVerbund::waehle(const Teil* lokal) {
    Teil* ziel = teile_.front().get();
    for (const auto& t : teile_)
        if (t->arbeiter - t->laufend > ziel->arbeiter - ziel->laufend) ziel = t.get();
    if (lokal != nullptr && lokal->arbeiter - lokal->laufend + kVorsprung >= ziel->arbeiter - ziel->laufend &&
        (lokal->laufend < lokal->arbeiter || jetztMs() - lokal->zuletzt < kStockendMs))
        ziel = const_cast<Teil*>(lokal);
    ++ziel->laufend;
    return *ziel;
}

void PoolVerbund::reiche(PoolAuftrag auftrag, int eigener, ArbeiterPool::Fertig fertig) {
    const Teil* lokal = eigener >= 0 && static_cast<std::size_t>(eigener) < teile_.size()
                            ? teile_[static_cast<std::size_t>(eigener)].get()
                            : nullptr;
    Teil& ziel = waehle(lokal);
    ziel.pool->einreichen(std::move(auftrag), [&ziel, this, fertig = std::move(fertig)](PoolAntwort&& a) {
        ziel.zuletzt = jetztMs();
        --ziel.laufend;
        --laufend_;
        fertig(std::move(a));
    });
}

PoolAntwort PoolVerbund::pruefe(PoolAuftrag auftrag) {
    if (!reserviere()) return ueberlastet();
    // The pool on this processor, if it has one, answers without a wake-up of another processor.
    const int hier = ::sched_getcpu();
    Teil* lokal = nullptr;
    for (const auto& t : teile_)
        if (t->prozessor == hier && (lokal == nullptr || t->laufend < lokal->laufend)) lokal = t.get();
    Teil* ziel = &waehle(lokal);
    struct Fertig {
        Teil& t;
        std::atomic<int>& alle;
        ~Fertig() {
            t.zuletzt = jetztMs();
            --t.laufend;
            --alle;
        }
    } fertig{*ziel, laufend_};
    return ziel->pool->pruefe(std::move(auftrag));
}

}  // namespace tarvix_serve
