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
#include "core/line_reader.h"
#include "core/report_html.h"

namespace tarvix_serve {

// A request's body on its way from the thread that reads it to the batch's line reader: a ring
// of fixed size in memory, so the body is read no faster than it is checked. A pipe did the
// same at the cost of a page taken and given back in the kernel for every 4 KiB.
class Speicherrohr : public tarvix_core::Zufluss {
public:
    explicit Speicherrohr(std::size_t groesse);
    ~Speicherrohr() override;
    Speicherrohr(const Speicherrohr&) = delete;
    Speicherrohr& operator=(const Speicherrohr&) = delete;

    // The body's thread: the bytes, waiting while the ring is full; false once the reader has
    // closed it (the rest is not wanted).
    bool schreibe(const char* p, std::size_t n);
    // The body's thread: nothing more comes.
    void ende();
    // The reader: it takes nothing more; a writer waiting or to come gets false.
    void schliesse();

    std::size_t lies(char* ziel, std::size_t n) override;
    bool bereit() const override;
    int wartbareDatei() const override { return wecker_; }

private:
    // The wake-up descriptor readable exactly while bytes or the end are there (under m_).
    void stelleWecker();

    std::vector<char> ring_;
    std::size_t kopf_ = 0, gefuellt_ = 0;  // where the bytes to read begin, and how many
    bool ende_ = false, zu_ = false, weckerGesetzt_ = false;
    int wecker_ = -1;
    mutable std::mutex m_;
    std::condition_variable daten_, platz_;
};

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
