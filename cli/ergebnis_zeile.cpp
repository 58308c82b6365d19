// The batch line of a checked case, written straight into one text. A batch writes one of these
// per input line, and building the document tree first cost more than reading the case did.
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "cli/pruefung.h"
#include "platform/vemoutil/meldungstexte.h"

namespace tarvix_cli {

namespace {

void haengeZahlAn(std::string& aus, long zahl) {
    char puffer[24];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, zahl);
    aus.append(puffer, r.ptr);
}

// ISO 8859-1 bytes as the inside of a JSON string in UTF-8, escaped as the JSON library escapes
// them: the quote, the backslash and the characters below U+0020; everything else as it is.
void haengeInhaltAn(std::string& aus, const std::string& latin1) {
    const char* p = latin1.data();
    const char* const ende = p + latin1.size();
    while (p < ende) {
        const char* lauf = p;
        while (lauf < ende) {
            const unsigned char c = static_cast<unsigned char>(*lauf);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
            ++lauf;
        }
        aus.append(p, lauf);
        if (lauf == ende) break;
        const unsigned char c = static_cast<unsigned char>(*lauf);
        if (c >= 0x80) {
            aus += static_cast<char>(0xC0 | (c >> 6));
            aus += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            switch (c) {
                case '"': aus += "\\\""; break;
                case '\\': aus += "\\\\"; break;
                case '\b': aus += "\\b"; break;
                case '\f': aus += "\\f"; break;
                case '\n': aus += "\\n"; break;
                case '\r': aus += "\\r"; break;
                case '\t': aus += "\\t"; break;
                default: {
                    static const char kHex[] = "0123456789abcdef";
                    const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                    aus.append(u, sizeof u);
                }
            }
        }
        p = lauf + 1;
    }
}

void haengeTextAn(std::string& aus, const std::string& latin1) {
    aus += '"';
    haengeInhaltAn(aus, latin1);
    aus += '"';
}

// The message text of an error number as a JSON string, escaped once per number and process.
const std::string& meldungsTextJson(long fehler) {
    static std::unordered_map<long, std::string> texte;
    auto it = texte.find(fehler);
    if (it == texte.end()) {
        std::string text;
        haengeTextAn(text, vemo::meldungsText(fehler));
        it = texte.emplace(fehler, std::move(text)).first;
    }
    return it->second;
}

// "name": as the key of an object member, the name being plain ASCII.
void haengeNameAn(std::string& aus, const char* name) {
    aus += '"';
    aus += name;
    aus += "\":";
}

}  // namespace

std::string ergebnisZeile(const FallErgebnis& e, long zeile) {
    const auto folge = felderInAusgabeFolge(e.fall);
    std::size_t schaetzung = 256 + 160 * e.meldungen.getMeldungen().size();
    for (const auto* f : folge) schaetzung += f->first.feldkennung.size() + f->second.size() + f->second.size() / 4 + 24;
    std::string aus;
    aus.reserve(schaetzung);

    aus += '{';
    haengeNameAn(aus, "zeile");
    haengeZahlAn(aus, zeile);
    aus += ',';
    haengeNameAn(aus, "ergebnis");
    haengeZahlAn(aus, e.ergebnis);
    aus += ',';

    haengeNameAn(aus, "meldungen");
    aus += '[';
    bool erste = true;
    for (const vemo::Meldung& m : e.meldungen.getMeldungen()) {
        if (!erste) aus += ',';
        erste = false;
        aus += '{';
        haengeNameAn(aus, "fehler");
        haengeZahlAn(aus, m.fehler);
        aus += ',';
        haengeNameAn(aus, "regel");
        haengeTextAn(aus, m.regel);
        aus += ',';
        haengeNameAn(aus, "felder");
        aus += '[';
        for (std::size_t i = 0; i < m.felder.size(); ++i) {
            if (i > 0) aus += ',';
            haengeTextAn(aus, m.felder[i]);
        }
        aus += "],";
        haengeNameAn(aus, "index");
        haengeZahlAn(aus, m.index);
        aus += ',';
        haengeNameAn(aus, "lfdNr");
        haengeZahlAn(aus, m.lfdNr);
        aus += ',';
        haengeNameAn(aus, "text");
        aus += meldungsTextJson(m.fehler);
        aus += '}';
    }
    aus += "],";

    haengeNameAn(aus, "felder");
    aus += '{';
    erste = true;
    for (const auto* f : folge) {
        if (!erste) aus += ',';
        erste = false;
        // The key as feldSchluesselText writes it.
        aus += '"';
        haengeInhaltAn(aus, f->first.feldkennung);
        if (!(f->first.index == 1 && f->first.lfdNr == 1)) {
            aus += '/';
            haengeZahlAn(aus, f->first.index);
            aus += '/';
            haengeZahlAn(aus, f->first.lfdNr);
        }
        aus += "\":";
        haengeTextAn(aus, f->second);
    }
    aus += "},";

    const vemo::Fallkennung& k = e.fall.getFallkennung();
    haengeNameAn(aus, "fallkennung");
    aus += '{';
    haengeNameAn(aus, "steuernummer");
    haengeTextAn(aus, k.getSteuerNummer());
    aus += ',';
    haengeNameAn(aus, "idNr1");
    haengeTextAn(aus, k.getIdNr1());
    aus += ',';
    haengeNameAn(aus, "idNr2");
    haengeTextAn(aus, k.getIdNr2());
    aus += "},";

    haengeNameAn(aus, "konfiguration");
    aus += '[';
    erste = true;
    for (const auto& s : e.konfiguration) {
        if (!erste) aus += ',';
        erste = false;
        aus += '{';
        haengeNameAn(aus, "datei");
        haengeTextAn(aus, s.datei);
        aus += ',';
        haengeNameAn(aus, "schluessel");
        haengeTextAn(aus, s.schluessel);
        aus += ',';
        haengeNameAn(aus, "wert");
        haengeTextAn(aus, s.wert);
        aus += '}';
    }
    aus += "]}";
    return aus;
}

}  // namespace tarvix_cli
