// Our configuration service: INI files ("SECTION.Key" is key Key of section [SECTION]), either in
// memory only or read from and saved to a folder.
#pragma once

#include <map>
#include <stdexcept>
#include <vector>

#include "host/vemoutil.h"

namespace vemo {

// A configuration file that cannot be read or is not valid INI.
class KonfigurationsFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One writeValue as it was made.
struct KonfigSchreibvorgang {
    VemoString datei;       // the file name, such as "zq.ini"
    VemoString schluessel;  // "SECTION.Key"
    VemoString wert;
};

class IniKonfiguration : public service::KonfigurationsService {
public:
    // Without a folder the configuration lives in memory and starts empty.
    IniKonfiguration();
    // Reads "zq.ini" and "tdf.dii" from the folder when they exist; throws KonfigurationsFehler for
    // an unreadable or malformed file (which is left as it is).
    explicit IniKonfiguration(const VemoString& ordner);
    ~IniKonfiguration() override;

    VemoString configPath(const VemoString& datei) override;
    VemoString readValue(const VemoString& datei, const VemoString& schluessel, const VemoString& vorgabe) override;
    void writeValue(const VemoString& datei, const VemoString& schluessel, const VemoString& wert) override;
    // Writes the file atomically (temporary file in the same folder, flush, rename); in memory only
    // it does nothing. Throws KonfigurationsFehler when the file cannot be written.
    void save(const VemoString& datei) override;

    const std::vector<KonfigSchreibvorgang>& schreibvorgaenge() const { return schreibvorgaenge_; }
    void schreibvorgaengeLeeren() { schreibvorgaenge_.clear(); }

    // Parses INI text; throws KonfigurationsFehler naming the line of a malformed one.
    using Sektionen = std::map<VemoString, std::map<VemoString, VemoString>>;
    static Sektionen parse(const VemoString& text, const VemoString& name);
    static VemoString serialisiere(const Sektionen& sektionen);

private:
    VemoString dateiName(const VemoString& designation) const;
    void lade(const VemoString& name);

    VemoString ordner_;
    std::map<VemoString, Sektionen> dateien_;  // by file name
    std::vector<KonfigSchreibvorgang> schreibvorgaenge_;
};

}  // namespace vemo
