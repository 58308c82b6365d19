// The rule catalogue: every check the plug-in makes, read from its rule tables, with the years it
// applies to, the fields it reads and its message text; as JSON and as aligned text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvix_core {

// One check with one error number. A rule with two error numbers (B1, A21, A22) has two entries.
struct KatalogEintrag {
    long fehler;
    std::string regel;   // "A23", "B1", "C5", "USt_IBAN_Formal", "Vorsatz_Kanal"
    std::string gruppe;  // "Vorsatz", "A", "B", "C", "Bankverbindung"
    int vonJahr;         // the years it applies to, both ends included, within the plug-in's years
    int bisJahr;
    std::vector<std::string> felder;  // the fields it reads, in the order it reads them
    std::string text;                 // the German message text, UTF-8; "" where the host has none
};

// The first and the last assessment year for which the plug-in checks returns.
int erstesKatalogJahr();
int letztesKatalogJahr();

// Every check in the order of a validation: header check, groups A, B and C, bank details. With a
// year only the checks that apply to it; a year outside the plug-in's years gives none.
std::vector<KatalogEintrag> regelKatalog(std::optional<int> jahr = std::nullopt);

// An array of objects {"fehler", "regel", "gruppe", "jahre": [von, bis], "felder", "text"}.
nlohmann::ordered_json katalogJson(const std::vector<KatalogEintrag>& katalog);

// A heading line, then one line per check with its columns aligned: error number, rule, group,
// years, text and the fields (last, as their number varies most).
std::string katalogText(const std::vector<KatalogEintrag>& katalog);

}  // namespace tarvix_core
