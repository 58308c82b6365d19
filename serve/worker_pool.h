// The worker processes of the service: N forked copies of the program, each checking one case at a
// time (the plug-in's current case is process-wide), shared by every request thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/plugin_host.h"
#include "core/report_html.h"
#include "serve/check_service.h"

namespace tarvix_serve {

class ArbeiterPool : public PruefDienst {
public:
    // Starts `anzahl` workers. konfigOrdner: where a new worker reads the configuration it starts
    // from ("" for an empty one); workers never save it, the service applies their writes.
    // fallZeit: seconds a worker may take for one case before it is ended. warteschlange: requests
    // that may wait for a free worker; one more is answered Ueberlastet.
    // herkunft: the foot of the HTML reports.
    ArbeiterPool(int anzahl, tarvix_core::PluginHost& host, std::string konfigOrdner, double fallZeit,
                 int warteschlange, tarvix_core::Herkunft herkunft);
    ~ArbeiterPool() override;
    ArbeiterPool(const ArbeiterPool&) = delete;
    ArbeiterPool& operator=(const ArbeiterPool&) = delete;

    Antwort pruefe(const std::string& fall, Darstellung darstellung, long zeile = 0) override;
    int arbeiter() const override { return anzahl_; }

    // The cases go to one worker together; a case that ends or stalls its worker gets that answer
    // and the ones after it go to another worker.
    std::vector<Antwort> pruefeAlle(const std::vector<Auftrag>& auftraege) override;

    // The process ids of the workers now running (for the tests that end one).
    std::vector<pid_t> prozesse() const;

    enum class Gelesen { Ok, Ende, Zeit };

private:
    struct Arbeiter {
        pid_t pid = -1;
        int fd = -1;
    };
    Gelesen tausche(Arbeiter& a, const std::vector<Auftrag>& auftraege, std::vector<Antwort>& antworten);
    Arbeiter starte();
    // Waits for the worker to end (it has been killed or its socket has ended): its wait status,
    // -1 when the spawner cannot tell.
    int zustand(pid_t pid);
    void ersetze(Arbeiter& a);

    std::atomic<int> anzahl_;
    tarvix_core::PluginHost& host_;
    std::string konfigOrdner_;
    tarvix_core::Herkunft herkunft_;
    double fallZeit_;
    int warteschlange_;
    mutable std::mutex mutex_;
    std::condition_variable frei_;
    std::vector<Arbeiter> freie_;
    std::vector<pid_t> alle_;
    int wartend_ = 0;
    pid_t spawnerPid_ = -1;
    int spawnerFd_ = -1;
    std::mutex spawnerMutex_;
};

}  // namespace tarvix_serve
