// The service's worker processes as a few of the core's pools side by side, each with its own
// thread that talks to its workers: one such thread for every worker would answer no more than
// some 25,000 requests a second, as each request costs it a wake-up of the worker and one of the
// request's thread.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "core/worker_pool.h"

namespace tarvix_serve {

class PoolVerbund {
public:
    // `arbeiter` workers in pools of about kJePool, each made with the options basis (their
    // uebernahme is called from every pool's thread: it must take its own lock). warteschlange:
    // requests that may wait for a worker; one more is answered Ueberlastet at once.
    PoolVerbund(tarvix_core::Pruefumgebung& umgebung, const tarvix_core::PoolOptionen& basis, int arbeiter,
                int warteschlange);
    ~PoolVerbund();

    // From any thread; blocks. The request goes to the pool with the most idle workers.
    tarvix_core::PoolAntwort pruefe(tarvix_core::PoolAuftrag auftrag);
    int arbeiter() const { return arbeiter_; }

    static constexpr int kJePool = 4;

private:
    struct Teil {
        std::unique_ptr<tarvix_core::ArbeiterPool> pool;
        int arbeiter = 0;
        std::atomic<int> laufend{0};  // requests handed to it and not yet answered
    };
    std::vector<std::unique_ptr<Teil>> teile_;
    const int arbeiter_;
    const int warteschlange_;
    std::atomic<int> laufend_{0};
};

}  // namespace tarvix_serve
