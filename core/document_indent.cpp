// The result document of --format json made from its compact text: that text is written straight
// from the check, some ten times faster than building the document's tree and dumping it, and
// holds the same document byte for byte, only without indentation.
#include "core/document_indent.h"

namespace tarvix_core {

namespace {

void neueZeile(std::string& aus, std::size_t tiefe) {
    aus += '\n';
    aus.append(2 * tiefe, ' ');
}

}  // namespace

void ruecke(std::string_view kompakt, std::string& aus) {
    aus.clear();
    aus.reserve(kompakt.size() * 2);
    std::size_t tiefe = 0;
    for (std::size_t i = 0; i < kompakt.size(); ++i) {
        const char c = kompakt[i];
        switch (c) {
            case '"': {
                // A string as it stands, its escapes included: none of its bytes is structure.
                std::size_t j = i + 1;
                while (j < kompakt.size() && kompakt[j] != '"') j += kompakt[j] == '\\' ? 2 : 1;
                aus.append(kompakt.substr(i, j + 1 - i));
                i = j;
                break;
            }
            case '{':
            case '[':
                if (i + 1 < kompakt.size() && kompakt[i + 1] == (c == '{' ? '}' : ']')) {
                    aus += c;
                    aus += kompakt[++i];
                } else {
                    aus += c;
                    neueZeile(aus, ++tiefe);
                }
                break;
            case '}':
            case ']':
                neueZeile(aus, tiefe > 0 ? --tiefe : 0);
                aus += c;
                break;
            case ',':
                aus += ',';
                neueZeile(aus, tiefe);
                break;
            case ':': aus += ": "; break;
            default: aus += c;
        }
    }
}

}  // namespace tarvix_core
