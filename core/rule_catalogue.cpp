// The rule catalogue built from the plug-in's rule tables and the host's message texts.
#include "core/rule_catalogue.h"

#include <algorithm>
#include <cstddef>

#include "core/text_encoding.h"
#include "platform/vemoutil/message_texts.h"
#include "rules/rule_tables.h"

namespace tarvix_core {

namespace {

// Characters, not bytes: the texts hold umlauts.
std::size_t breite(const std::string& utf8) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted: "für" has four bytes
    // but is three characters wide.
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

void spalte(std::string& zeile, const std::string& text, std::size_t weite, bool rechts = false) {
    // The comparison comes first because the subtraction is unsigned and would wrap for a text
    // wider than its column. Such a text gets no padding and is not cut.
    const std::string fuellung(weite > breite(text) ? weite - breite(text) : 0, ' ');
    zeile += rechts ? fuellung + text : text + fuellung;
    zeile += "  ";
}

std::string jahreText(const KatalogEintrag& e) { return std::to_string(e.vonJahr) + "-" + std::to_string(e.bisJahr); }

std::string felderText(const std::vector<std::string>& felder) {
    std::string text;
    for (const auto& f : felder) {
        if (!text.empty()) text += ", ";
        text += f;
    }
    return text;
}

}  // namespace

int erstesKatalogJahr() { return tarvix::kErstesJahr; }
int letztesKatalogJahr() { return tarvix::kLetztesJahr; }

std::vector<KatalogEintrag> regelKatalog(std::optional<int> jahr) {
    std::vector<KatalogEintrag> katalog;
    for (auto& z : tarvix::alleRegelZeilen()) {
        // "all" and "from 2005" end with the plug-in's years.
        const int von = std::max(z.jahre.von, tarvix::kErstesJahr);
        const int bis = std::min(z.jahre.bis, tarvix::kLetztesJahr);
        // Clamping turns a row wholly outside the plug-in's years into an inverted range: one that
        // ends the year before kErstesJahr gets von = kErstesJahr and bis = kErstesJahr - 1.
        if (von > bis) continue;
        if (jahr && (*jahr < von || *jahr > bis)) continue;
        // The values are positional and must follow the member order of KatalogEintrag; regel and
        // gruppe could be swapped without a compile error.
        katalog.push_back(KatalogEintrag{z.fehler, z.regel, z.gruppe, von, bis, std::move(z.felder),
                                         latin1NachUtf8(vemo::meldungsText(z.fehler))});
    }
    return katalog;
}

nlohmann::ordered_json katalogJson(const std::vector<KatalogEintrag>& katalog) {
    // Made an array explicitly, so that an empty catalogue gives [] and not null.
    nlohmann::ordered_json liste = nlohmann::ordered_json::array();
    for (const auto& e : katalog) {
        nlohmann::ordered_json eintrag;
        eintrag["fehler"] = e.fehler;
        eintrag["regel"] = e.regel;
        eintrag["gruppe"] = e.gruppe;
        // Two numbers in braces become a JSON array, not an object.
        eintrag["jahre"] = {e.vonJahr, e.bisJahr};
        eintrag["felder"] = e.felder;
        eintrag["text"] = e.text;
        liste.push_back(std::move(eintrag));
    }
    return liste;
}

std::string katalogText(const std::vector<KatalogEintrag>& katalog) {
    const std::string kopf[] = {"Fehler", "Regel", "Gruppe", "Jahre", "Text", "Felder"};
    // Five widths for six columns: the last column has nothing after it to align.
    std::size_t weite[5];
    for (std::size_t i = 0; i < 5; ++i) weite[i] = breite(kopf[i]);
    for (const auto& e : katalog) {
        weite[0] = std::max(weite[0], std::to_string(e.fehler).size());
        weite[1] = std::max(weite[1], breite(e.regel));
        weite[2] = std::max(weite[2], breite(e.gruppe));
        weite[3] = std::max(weite[3], jahreText(e).size());
        weite[4] = std::max(weite[4], breite(e.text));
    }
    // The parameter is a reference to an array of exactly six strings, so a row with a column too
    // many or too few does not compile.
    auto zeileAus = [&](const std::string (&spalten)[6]) {
        std::string zeile;
        spalte(zeile, spalten[0], weite[0], true);
        for (std::size_t i = 1; i < 5; ++i) spalte(zeile, spalten[i], weite[i]);
        // For a check without fields the line would end in the padding of the text column, hence
        // the trimming that follows.
        zeile += spalten[5];
        while (!zeile.empty() && zeile.back() == ' ') zeile.pop_back();
        return zeile + "\n";
    };
    std::string text = zeileAus(kopf);
    for (const auto& e : katalog) {
        const std::string spalten[] = {std::to_string(e.fehler), e.regel, e.gruppe, jahreText(e), e.text,
                                       felderText(e.felder)};
        text += zeileAus(spalten);
    }
    return text;
}

}  // namespace tarvix_core
