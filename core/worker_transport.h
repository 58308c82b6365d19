// The transport of each platform under the batch scheduler: worker processes that check the
// pieces the parent sends them (see worker_protocol.h) with the parent's plug-in and
// configuration.
#pragma once

#include <cstddef>
#include <memory>

#include "core/batch.h"
#include "core/batch_scheduler.h"
#include "core/report_html.h"

namespace tarvix_core {

// On POSIX systems a worker is a fork of this process, with the plug-in already loaded; it talks
// to the parent over a socket pair. On Windows a worker is a new run of this program with the same
// command line, told by its environment to serve its standard input and output, the other end of a
// named pipe.
std::unique_ptr<ArbeiterTransport> arbeiterTransport(Pruefumgebung& umgebung);

#if !defined(_WIN32)
// The transport of a pool (worker_pool.h): its workers are forked by a spawner process forked
// here, so that a worker started once the caller's threads run is still a copy of a process
// with one thread; each worker reads the configuration folder again when it starts, and answers
// a request in any form (herkunft: the foot of its HTML reports). Throws std::runtime_error when
// the spawner cannot be started.
std::unique_ptr<ArbeiterTransport> poolTransport(Pruefumgebung& umgebung, const Herkunft& herkunft);
#endif

#if defined(_WIN32)
// This run of the program was started as a worker; arbeiterLauf then serves the parent. A worker
// reads the configuration folder while its parent may be replacing zq.ini in it, which Windows
// refuses for a moment: pruefumgebungFuerArbeiter tries again for a while and gives null when
// the folder still cannot be read (the worker then makes the Pruefumgebung itself, to say why).
bool istArbeiterLauf();
std::unique_ptr<Pruefumgebung> pruefumgebungFuerArbeiter(const PruefOptionen& optionen);
int arbeiterLauf(Pruefumgebung& umgebung);
#endif

}  // namespace tarvix_core
