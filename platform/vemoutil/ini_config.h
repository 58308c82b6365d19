// Our configuration service: INI files ("SECTION.Key" is key Key of section [SECTION]), either in
// memory only or read from and saved to a folder.
#pragma once

#include <array>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>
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

// The values of a file: section, key, value (the unnamed section is ""). Looked up by text pieces
// without making texts of them first (the comparisons are transparent).
using IniSektionen = std::map<VemoString, std::map<VemoString, VemoString, std::less<>>, std::less<>>;

// One INI file as text and values. Saving keeps every line that was read as it was (comments,
// blank lines, order, spacing, line ends); a changed value is written in its line, a new key after
// the last key of its section, a new section at the end.
//
// Values are ISO 8859-1 text. A value is written as it is unless that would not read back exactly
// (a control character, a blank at either end, a leading double quote); then it is written in
// double quotes with \\ \" \n \r \t and \xHH escapes. A value in double quotes reads with these
// escapes only when every backslash in it starts one of them and every quote inside is escaped;
// any other value, also one with backslashes such as c:\temp\new, reads exactly as it stands
// (blanks at its ends trimmed), as in files of earlier versions, which never wrote a value
// starting with a quote. A file that starts with a UTF-8 byte-order mark is UTF-8: its keys and
// values must be ISO 8859-1 characters, and it is saved as UTF-8 with the mark.
class IniDatei {
public:
    // Throws KonfigurationsFehler naming the line of a malformed file; name is the file's name in
    // the message.
    static IniDatei lies(const VemoString& text, const VemoString& name);

    const IniSektionen& werte() const { return werte_; }
    // The value of the key in the section as it is stored (it stays there until the file is read
    // or saved anew), nullptr when the file has none.
    VemoString* wertStelle(std::string_view sektion, std::string_view schluessel);
    // True when the key was new to the file.
    bool setze(std::string_view sektion, std::string_view schluessel, const VemoString& wert);
    // The file with the values set; throws KonfigurationsFehler for a new section or key that no
    // INI line can hold (such as one with a line break or an "=").
    VemoString text(const VemoString& name) const;

private:
    enum class Art { Sonstiges, Sektion, Eintrag };
    struct Zeile {
        Art art = Art::Sonstiges;
        VemoString text;             // as in the file, without its "\n"
        VemoString sektion;          // Sektion, Eintrag: the section
        VemoString schluessel;       // Eintrag: the key
        VemoString wert;             // Eintrag: the value as it reads
        std::size_t wertAnfang = 0;  // Eintrag: where the value starts in text
    };

    std::vector<Zeile> zeilen_;
    IniSektionen werte_;
    std::vector<std::pair<VemoString, VemoString>> neu_;  // keys no line holds, in the order first set
    bool utf8_ = false;
    VemoString zeilenEnde_ = "\n";  // for lines written anew: the end of the file's first line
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
    // Writes the file atomically (temporary file "NAME.tmpPID-N" in the same folder, flush,
    // rename) after removing the temporary files of that name whose process has ended; in memory
    // only it does nothing. Throws KonfigurationsFehler when the file cannot be written.
    void save(const VemoString& datei) override;

    const std::vector<KonfigSchreibvorgang>& schreibvorgaenge() const { return schreibvorgaenge_; }
    // The entries go to the spare ones with the room of their texts, which the next writes take.
    void schreibvorgaengeLeeren();

    // The values of INI text; throws KonfigurationsFehler naming the line of a malformed one.
    using Sektionen = IniSektionen;
    static Sektionen parse(const VemoString& text, const VemoString& name) {
        return IniDatei::lies(text, name).werte();
    }

private:
    VemoString dateiName(const VemoString& designation) const;
    // The file name of a designation as a piece of it.
    std::string_view dateiNamensTeil(const VemoString& designation) const;
    void lade(const VemoString& name);
    void entferneVerwaiste(const VemoString& name) const;

    // A check reads and writes the same few keys of the same two files, case after case: the last
    // look-ups keep the designation and key as given and where the value lies, or that there is
    // none. Each is valid until a file is read or saved or a key is added; a copy of the service
    // starts without them, as its values lie elsewhere.
    struct Nachschlag {
        VemoString datei;
        VemoString schluessel;
        VemoString* wert = nullptr;  // nullptr: the file holds no such value
    };
    struct Nachschlaege {
        static constexpr std::size_t kAnzahl = 4;
        std::array<Nachschlag, kAnzahl> eintraege;
        std::size_t belegt = 0;
        std::size_t naechster = 0;  // the one to take next when all are in use
        Nachschlaege() = default;
        Nachschlaege(const Nachschlaege&) {}
        Nachschlaege& operator=(const Nachschlaege&) {
            belegt = 0;
            return *this;
        }
        const Nachschlag* finde(const VemoString& datei, const VemoString& schluessel) const;
        void merke(const VemoString& datei, const VemoString& schluessel, VemoString* wert);
        void vergiss() { belegt = 0; }
    };
    // The value of the key in the file of the designation, as readValue and writeValue find it.
    VemoString* suche(const VemoString& datei, const VemoString& schluessel);
    VemoString* sucheInDatei(const VemoString& datei, const VemoString& schluessel);
    void setzeNeu(std::string_view name, const VemoString& schluessel, const VemoString& wert);
    VemoString imOrdner(const VemoString& datei) const;  // the designation of a file in the folder

    VemoString ordner_;
    std::map<VemoString, IniDatei, std::less<>> dateien_;  // by file name
    Nachschlaege nachschlaege_;
    std::vector<KonfigSchreibvorgang> schreibvorgaenge_;
    std::vector<KonfigSchreibvorgang> freieSchreibvorgaenge_;
};

}  // namespace vemo
