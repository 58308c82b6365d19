// The case texts the tests, the benchmark and the examples hold, for tests that compare two
// readers on every one of them.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace tarvix_test {

inline std::string liesDatei(const std::filesystem::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

// Every line of each case list (.jsonl) in the given folders of the source tree, and every other
// file there as one text: only the .json files where nurJson is set (the other files of a folder
// of fuzz inputs are cases too). Files named "expected" are results, not cases.
inline std::vector<std::string> bekannteTexte(std::initializer_list<const char*> ordner, bool nurJson) {
    namespace fs = std::filesystem;
    std::vector<std::string> texte;
    const fs::path quellen(TARVIX_QUELLEN);
    for (const char* o : ordner) {
        if (!fs::is_directory(quellen / o)) continue;
        for (const auto& e : fs::directory_iterator(quellen / o)) {
            if (e.path().filename().string().find("expected") != std::string::npos) continue;
            if (e.path().extension() == ".jsonl") {
                std::istringstream zeilen(liesDatei(e.path()));
                for (std::string z; std::getline(zeilen, z);) texte.push_back(z);
            } else if (nurJson ? e.path().extension() == ".json" : e.is_regular_file()) {
                texte.push_back(liesDatei(e.path()));
            }
        }
    }
    return texte;
}

}  // namespace tarvix_test
