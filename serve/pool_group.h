// The service's worker processes: the core's pool, each request checked on a worker by the
// thread of its connection, and the service's limit of requests waiting for a worker.
#pragma once

#include <atomic>
#include <memory>

#include "core/worker_pool.h"

namespace tarvix_serve {

class PoolVerbund {
public:
    // `arbeiter` workers, made with the options basis (their uebernahme is called from every
    // request's thread: it must take its own lock). warteschlange: requests that may wait for a
    // worker; one more is answered Ueberlastet at once.
    PoolVerbund(tarvix_core::Pruefumgebung& umgebung, const tarvix_core::PoolOptionen& basis, int arbeiter,
                int warteschlange);
    ~PoolVerbund();

    // From any thread; blocks.
    tarvix_core::PoolAntwort pruefe(tarvix_core::PoolAuftrag auftrag);
    int arbeiter() const { return arbeiter_; }

private:
    std::unique_ptr<tarvix_core::ArbeiterPool> pool_;
    const int arbeiter_;
    const int warteschlange_;
    std::atomic<int> laufend_{0};
};

}  // namespace tarvix_serve
