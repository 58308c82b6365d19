// The service's worker processes: one pool of the core, with the service's own count of waiting
// requests.
#include "serve/pool_group.h"

#include <string>

namespace tarvix_serve {

using namespace tarvix_core;

PoolVerbund::PoolVerbund(Pruefumgebung& umgebung, const PoolOptionen& basis, int arbeiter, int warteschlange)
    : arbeiter_(arbeiter), warteschlange_(warteschlange) {
    PoolOptionen o = basis;
    o.arbeiter = arbeiter;
    o.warteschlange = 0;  // counted here: the core pool's 0 means no limit, the service's none may wait
    pool_ = std::make_unique<ArbeiterPool>(umgebung, o);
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
    struct Fertig {
        std::atomic<int>& a;
        ~Fertig() { --a; }
    } fertig{laufend_};
    return pool_->pruefe(std::move(auftrag));
}

}  // namespace tarvix_serve
