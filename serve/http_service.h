// tarvix-check serve: the checker as an HTTP service on the checking core.
#pragma once

#include <string>

namespace tarvix_serve {

// Runs `tarvix-check serve [OPTIONS]` (argv[0] is "serve"; the version is the program's, for /v1/health); the result is the exit status: 0 after
// a stop by SIGTERM or SIGINT, 2 when the options, the plug-in or the address were unusable.
int dienstProgramm(int argc, char** argv, const char* programmVersion);

}  // namespace tarvix_serve
