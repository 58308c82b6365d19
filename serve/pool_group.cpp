// The service's worker processes as a few of the core's pools side by side.
#include "serve/pool_group.h"

#include <string>

namespace tarvix_serve {

using namespace tarvix_core;

PoolVerbund::PoolVerbund(Pruefumgebung& umgebung, const PoolOptionen& basis, int arbeiter, int warteschlange)
    : arbeiter_(arbeiter), warteschlange_(warteschlange) {
    const int pools = (arbeiter + kJePool - 1) / kJePool;
    for (int i = 0; i < pools; ++i) {
        auto t = std::make_unique<Teil>();
        // As even as can be: 15 workers are pools of 4, 4, 4 and 3.
        t->arbeiter = arbeiter / pools + (i < arbeiter % pools ? 1 : 0);
        PoolOptionen o = basis;
        o.arbeiter = t->arbeiter;
        o.warteschlange = 0;  // counted here, over every pool
        t->pool = std::make_unique<ArbeiterPool>(umgebung, o);
        teile_.push_back(std::move(t));
    }
}

PoolVerbund::~PoolVerbund() = default;

PoolAntwort PoolVerbund::pruefe(PoolAuftrag auftrag) {
    if (laufend_.fetch_add(1) >= arbeiter_ + warteschlange_) {
        laufend_.fetch_sub(1);
        PoolAntwort a;
        a.art = PoolAntwort::Art::Ueberlastet;
        a.grund = "more than " + std::to_string(warteschlange_) + " requests are waiting for a worker";
        a.text = a.grund;
        return a;
    }
    Teil* ziel = teile_.front().get();
    for (const auto& t : teile_)
        if (t->arbeiter - t->laufend > ziel->arbeiter - ziel->laufend) ziel = t.get();
    ++ziel->laufend;
    struct Fertig {
        std::atomic<int>& a;
        std::atomic<int>& b;
        ~Fertig() {
            --a;
            --b;
        }
    } fertig{ziel->laufend, laufend_};
    return ziel->pool->pruefe(std::move(auftrag));
}

}  // namespace tarvix_serve
