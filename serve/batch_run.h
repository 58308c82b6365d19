// A batch request of the service: the command line's batch scheduler over the request's body and
// its chunked answer, on worker processes of its own for the length of the request.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/batch.h"
#include "core/batch_scheduler.h"
#include "core/report_html.h"

namespace tarvix_serve {

class StapelDienst {
public:
    // Makes the spawners of the batches that may run at once (kGleichzeitig): make it before the
    // process starts threads of its own, as the core's pool. uebernahme makes the configuration
    // writes of one line (encoded as in core/worker_protocol.h) and returns "" or why a save
    // failed; called on the batch's thread, in input order, as each line goes out. zeitLimitMs:
    // the longest a worker may take for one line (0: no limit).
    StapelDienst(tarvix_core::Pruefumgebung& umgebung, const tarvix_core::Herkunft& herkunft, int arbeiter,
                 long zeitLimitMs, std::function<std::string(const std::string&)> uebernahme);
    ~StapelDienst();

    // Runs the batch over quelle into senke, on `arbeiter` workers started for it; waits while
    // kGleichzeitig batches run. fertig is called once every line has gone to senke, before the
    // workers are ended (unless none could be started). False when no worker could be started
    // (said on standard error); a sink that fails stops the batch and says so itself.
    bool lauf(tarvix_core::ZeilenQuelle& quelle, tarvix_core::ErgebnisSenke& senke,
              const std::function<void()>& fertig);

    static constexpr int kGleichzeitig = 4;

private:
    int arbeiter_;
    long zeitLimitMs_;
    std::function<std::string(const std::string&)> uebernahme_;
    std::mutex m_;
    std::condition_variable frei_;
    std::vector<std::unique_ptr<tarvix_core::ArbeiterTransport>> transporte_;  // those not in use
};

}  // namespace tarvix_serve
