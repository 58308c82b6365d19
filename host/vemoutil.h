// The host's utility library: loggers, configuration service, progress dialog, folder reader and
// text helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "host/vemo_string.h"

namespace vemo {

// A named logger. getInstance returns null for a logger that does not exist, which silently
// suppresses its lines.
class Logger {
public:
    static Logger* getInstance(const VemoString& name);
    static Logger* getInstance(const char* name);

    bool isDebugEnabled() const { return debug_; }
    void beginMethod(const VemoString& methode);
    void endMethod(const VemoString& methode);
    void debug(const VemoString& text);
    void vemoLog(const VemoString& kategorie, int stufe1, const VemoString& text, int stufe2);

    const VemoString& getName() const { return name_; }

    // Platform side: make a logger exist (with or without debug output).
    static void aktiviere(const VemoString& name, bool debug);
    // Platform side: every logger name the system uses.
    static const std::vector<VemoString>& bekannteNamen();
    // Platform side: remove every logger.
    static void alleEntfernen();

    Logger(const VemoString& name, bool debug) : name_(name), debug_(debug) {}

private:
    void schreibe(const VemoString& zeile);
    VemoString name_;
    bool debug_;
};

namespace service {

// The host configuration service (service number 1). File names are first turned into their
// designation with configPath; keys are "SECTION.Key".
class KonfigurationsService {
public:
    virtual ~KonfigurationsService();
    virtual VemoString configPath(const VemoString& datei) = 0;
    virtual VemoString readValue(const VemoString& datei, const VemoString& schluessel, const VemoString& vorgabe) = 0;
    virtual void writeValue(const VemoString& datei, const VemoString& schluessel, const VemoString& wert) = 0;
    virtual void save(const VemoString& datei) = 0;
};

class UtilServiceFactory {
public:
    // 1: the configuration service. Any other number gives null.
    static KonfigurationsService* getService(int nummer);
    // Platform side: install the service that getService(1) returns (not owned).
    static void setKonfigurationsService(KonfigurationsService* service);
};

}  // namespace service

// Progress dialog; ten texts and two short integers per call, results ignored by the caller.
int initDialog(const VemoString& t1, const VemoString& t2, const VemoString& t3, const VemoString& t4,
               const VemoString& t5, const VemoString& t6, const VemoString& t7, const VemoString& t8,
               const VemoString& t9, const VemoString& t10, short wert, short maximum);
int updateDialog(const VemoString& t1, const VemoString& t2, const VemoString& t3, const VemoString& t4,
                 const VemoString& t5, const VemoString& t6, const VemoString& t7, const VemoString& t8,
                 const VemoString& t9, const VemoString& t10, short wert, short maximum);
int closeDialog();
// Platform side: whether the dialog draws its status line (standard error must be a terminal too).
void setDialogSichtbar(bool sichtbar);
// Platform side: how often each dialog operation was called, and the last update's percentage.
struct DialogZaehler {
    int init = 0;
    int update = 0;
    int close = 0;
    short letzterWert = 0;
};
const DialogZaehler& dialogZaehler();
void dialogZaehlerZuruecksetzen();

// Lists the files of a folder.
class DirReader {
public:
    DirReader();
    ~DirReader();
    // Files of the folder matching the pattern ("*.*" matches every file); false when the folder
    // cannot be read.
    bool getFiles(const VemoString& ordner, const VemoString& muster, std::vector<VemoString>& namen);
    void clear();

private:
    std::vector<VemoString> namen_;
};

// Platform side: an ISO 8859-1 text as UTF-8, for the terminal.
VemoString latin1NachUtf8(const VemoString& text);

// Text helpers.
VemoString int2String(int wert);
VemoString long2String(long wert);
int string2Int(const VemoString& text);
long string2Long(const VemoString& text);
int64_t string2Int64(const VemoString& text);
double string2Double(const VemoString& text);
bool isNumeric(const VemoString& text);
// Padded with leading "0" to the width; a longer text unchanged.
VemoString formatNumeric(const VemoString& text, int breite);
// Canonical whole number (points as thousands separators removed).
VemoString formatNumeric(const VemoString& text);
// Canonical amount with exactly two decimals.
VemoString formatFloat(const VemoString& text);
VemoString trimLeadingZero(const VemoString& text);
VemoString trim(const VemoString& text, const VemoString& zeichen);
VemoString toupper(const VemoString& text);
VemoString tolower(const VemoString& text);
VemoString left(const VemoString& text, char zeichen);
VemoString removeSpecialChars(const VemoString& text, char zeichen);
VemoString replacePattern(const VemoString& text, const VemoString& muster, const VemoString& ersatz);
VemoString reverse(const VemoString& text);
VemoString formatRight(const VemoString& text, int breite, char fuellZeichen);

}  // namespace vemo
