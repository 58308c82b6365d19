// The host side of a fuzz program: the plug-in beside the program, loaded once before the first
// input, with an in-memory configuration. A broken promise ends the run like a crash, so libFuzzer
// keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/plugin_host.h"
#include "platform/vemoutil/ini_config.h"

namespace tarvix_fuzz {

struct Umgebung {
    Umgebung() : host(std::make_unique<tarvix_core::PluginHost>(tarvix_core::standardPluginPfad())) {
        vemo::service::UtilServiceFactory::setKonfigurationsService(&konfiguration);
    }
    vemo::IniKonfiguration konfiguration;
    std::unique_ptr<tarvix_core::PluginHost> host;
};

inline Umgebung& umgebung() {
    static Umgebung u;
    return u;
}

inline void melde(const std::string& fehler) {
    if (fehler.empty()) return;
    std::fprintf(stderr, "broken promise: %s\n", fehler.c_str());
    std::abort();
}

}  // namespace tarvix_fuzz
