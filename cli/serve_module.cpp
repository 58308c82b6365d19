// The module of "tarvix-check serve": the HTTP service with its library and the TLS libraries
// that library brings, loaded only when the service is asked for, so that every other run of
// tarvix-check starts without them.
#include <cstdio>
#include <exception>

#include "cli/serve_module.h"
#include "serve/http_service.h"

extern "C" __attribute__((visibility("default"))) int tarvix_dienst_programm(int argc, char** argv,
                                                                             const char* programmVersion) {
    // Nothing may leave the module as an exception: its caller knows it only as a C function.
    try {
        return tarvix_serve::dienstProgramm(argc, argv, programmVersion);
    } catch (const std::exception& f) {
        std::fprintf(stderr, "tarvix-check serve: %s\n", f.what());
    } catch (...) {
        std::fprintf(stderr, "tarvix-check serve: stopped with an unknown error\n");
    }
    return 2;
}
