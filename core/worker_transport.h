// The transport of each platform under the batch scheduler: worker processes that check the
// pieces the parent sends them (see worker_protocol.h) with the parent's plug-in and
// configuration.
#pragma once

#include <cstddef>
#include <memory>

#include "core/batch.h"
#include "core/batch_scheduler.h"

namespace tarvix_core {

// On POSIX systems a worker is a fork of this process, with the plug-in already loaded; it talks
// to the parent over a socket pair. On Windows a worker is a new run of this program with the same
// command line, told by its environment to serve its standard input and output, the other end of a
// named pipe.
std::unique_ptr<ArbeiterTransport> arbeiterTransport(Pruefumgebung& umgebung);

#if defined(_WIN32)
// This run of the program was started as a worker; arbeiterLauf then serves the parent.
bool istArbeiterLauf();
int arbeiterLauf(Pruefumgebung& umgebung);
#endif

}  // namespace tarvix_core
