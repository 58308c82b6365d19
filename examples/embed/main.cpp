// tarvix-embed: checks case files in this process through Tarvix's checking core and prints one
// result line per file, as tarvix-check --batch prints them.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/batch.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: tarvix-embed CASE.json...\n";
        return 2;
    }
    try {
        // The installed plug-in and the configuration in memory, as tarvix-check without
        // --config-dir has them; one such environment per process.
        tarvix_core::Pruefumgebung umgebung({TARVIX_PLUGIN, ""});
        int status = 0;
        for (int i = 1; i < argc; ++i) {
            std::ifstream ein(argv[i], std::ios::binary);
            std::stringstream text;
            text << ein.rdbuf();
            const tarvix_core::ZeilenAusgang a = umgebung.pruefeZeile(i, text.str());
            std::cout << a.json << "\n";
            status = std::max(status, a.status);
        }
        return status;
    } catch (const std::exception& f) {
        std::cerr << "tarvix-embed: " << f.what() << "\n";
        return 2;
    }
}
