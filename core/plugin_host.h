// The host's side of the plug-in protocol: load the library, let it register its extensions on a
// plug-in object of ours, and hand out the validation service it registered for a case's kind and
// period. The host calls a service only for what it registered.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/library_loader.h"
#include "plugin/descriptors.h"

namespace tarvix_core {

// A case whose kind and period no extension covers; the message names both.
class NichtRegistriert : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PluginHost {
public:
    // Loads and initialises the plug-in; throws LadeFehler when the library, an entry point or
    // the validation extension is missing.
    // datenVorab: the platform's data files are read now, so that the first check costs as the
    // later ones; without it each table is read when a check first needs it (a single case,
    // which may not need them all).
    explicit PluginHost(const std::string& pfad, bool datenVorab = true);

    // The service registered for the kind and a valid period of the same year; throws
    // NichtRegistriert otherwise, or LadeFehler when the registered factory cannot be found.
    vemo::service::ValidierungsService& dienstFuer(const vemo::Unterfallart& art,
                                                   const vemo::Veranlagungszeitraum& zeitraum);

    const vemo::VemoPluginV1& plugin() const { return plugin_; }

private:
    const vemo::VemoValidierungsServiceErweiterung* erweiterungFuer(const vemo::Unterfallart& art,
                                                                    const vemo::Veranlagungszeitraum& zeitraum) const;
    std::string registriertText() const;

    std::unique_ptr<Bibliothek> bibliothek_;
    vemo::VemoPluginV1 plugin_;
    std::map<std::string, vemo::service::ValidierungsService*> dienste_;  // by factory name
};

// The plug-in beside the program (TARVIX_PLUGIN_DATEI in the program's folder).
std::string standardPluginPfad();

}  // namespace tarvix_core
