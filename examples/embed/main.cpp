// tarvix-embed: checks one case file in this process through Tarvix's checking core and prints
// the result document, as tarvix-check --format json does.
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/case_reader.h"
#include "core/check_run.h"
#include "core/json_reader.h"
#include "core/plugin_host.h"
#include "platform/vemoutil/ini_config.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tarvix-embed CASE.json\n";
        return 2;
    }
    std::ifstream ein(argv[1], std::ios::binary);
    std::stringstream text;
    text << ein.rdbuf();
    try {
        tarvix_core::PluginHost host(TARVIX_PLUGIN);
        // The configuration in memory, as tarvix-check without --config-dir has it; the plug-in
        // reaches it through the platform's service factory.
        vemo::IniKonfiguration konfiguration;
        vemo::service::UtilServiceFactory::setKonfigurationsService(&konfiguration);
        const auto daten = tarvix_core::leseFall(tarvix_core::leseJson(text.str()));
        const auto ergebnis = tarvix_core::pruefe(host, konfiguration, daten);
        std::cout << tarvix_core::ergebnisDokument(*ergebnis).dump(2) << "\n";
        return ergebnis->ergebnis;
    } catch (const std::exception& f) {
        std::cerr << "tarvix-embed: " << f.what() << "\n";
        return 2;
    }
}
