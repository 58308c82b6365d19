// The service's worker processes as pools of the core side by side, one worker each, each pool's
// thread and worker on a processor of their own, so that a request passes between the threads and
// processes that answer it without waking another processor: on this kind of machine waking a
// thread on an idle processor costs some 30 µs, on the waker's own a few.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "core/worker_pool.h"

namespace tarvix_serve {

class PoolVerbund {
public:
    // `arbeiter` workers in pools of kJePool, each made with the options basis (their uebernahme
    // is called from every pool's thread: it must take its own lock), the pools bound in turn to
    // the processors this thread may run on (when there are several). warteschlange: requests
    // that may wait for a worker; one more is answered Ueberlastet at once. Make it before the
    // process starts threads of its own (see ArbeiterPool).
    // nebenlaeufe: empty, or one for each pool (arbeiter / kJePool), done by its thread.
    PoolVerbund(tarvix_core::Pruefumgebung& umgebung, const tarvix_core::PoolOptionen& basis, int arbeiter,
                int warteschlange, const std::vector<tarvix_core::PoolNebenlauf*>& nebenlaeufe = {});
    ~PoolVerbund();

    // From any thread; blocks. The request goes to the pool with the fewest requests, or to the
    // pool on the calling thread's processor when that has at most two more and is answering.
    tarvix_core::PoolAntwort pruefe(tarvix_core::PoolAuftrag auftrag);
    int arbeiter() const { return arbeiter_; }

    // The same without blocking, in two steps: reserviere takes a place among the requests that
    // may wait (false: none is left; ueberlastet() is then the answer); reiche hands the request
    // to a pool, the pool `eigener` (the caller's, -1: none) when it is answering and not much
    // busier than the others, and calls fertig with the answer, on the thread of the pool that
    // answered.
    bool reserviere();
    tarvix_core::PoolAntwort ueberlastet() const;
    void reiche(tarvix_core::PoolAuftrag auftrag, int eigener, tarvix_core::ArbeiterPool::Fertig fertig);

    static constexpr int kJePool = 1;

private:
    struct Teil {
        std::unique_ptr<tarvix_core::ArbeiterPool> pool;
        int arbeiter = 0;
        int prozessor = -1;            // the processor its thread and workers run on; -1: any
        std::atomic<int> laufend{0};   // requests handed to it and not yet answered
        std::atomic<long> zuletzt{0};  // when it last answered, in ms of the steady clock
    };
    Teil& waehle(const Teil* lokal);
    std::vector<std::unique_ptr<Teil>> teile_;
    const int arbeiter_;
    const int warteschlange_;
    std::atomic<int> laufend_{0};
};

}  // namespace tarvix_serve
