// Loggers: they exist only when the command line names them, and write to standard error.
#include <cstdio>
#include <map>
#include <memory>

#include "host/vemoutil.h"
#include "platform/vemoutil/console_output.h"

namespace vemo {

namespace {
std::map<VemoString, std::unique_ptr<Logger>>& register_() {
    static std::map<VemoString, std::unique_ptr<Logger>> r;
    return r;
}
// How many loggers exist, beside the register: a check asks for its loggers a dozen times, and in
// most runs there is none, which this answers without reaching the register. A plain number,
// set before any code of the process runs.
std::size_t anzahlLogger = 0;
}  // namespace

Logger* Logger::getInstance(const VemoString& name) {
    auto& r = register_();
    auto it = r.find(name);
    return it == r.end() ? nullptr : it->second.get();
}

namespace {
// The name built and looked up, in a call of its own: the answer of a run without loggers then
// needs no frame of its own.
[[gnu::noinline]] Logger* nachNameSuchen(const char* name) { return Logger::getInstance(VemoString(name)); }
}  // namespace

// Most runs have no logger at all; the name is then not even built.
Logger* Logger::getInstance(const char* name) {
    if (anzahlLogger == 0 || name == nullptr) return nullptr;
    return nachNameSuchen(name);
}

void Logger::aktiviere(const VemoString& name, bool debug) {
    auto& r = register_();
    auto it = r.find(name);
    if (it == r.end()) {
        r.emplace(name, std::make_unique<Logger>(name, debug));
        anzahlLogger = r.size();
    } else if (debug) {
        it->second->debug_ = true;
    }
}

const std::vector<VemoString>& Logger::bekannteNamen() {
    static const std::vector<VemoString> namen = {
        "vemo.check.tarvix.TarvixPlugin", "tarvix.TarvixValidierungsService", "tarvix.Tarvix", "check.Vorsatz",
        "zqchk98.CheckFormalePlausi",
    };
    return namen;
}

void Logger::alleEntfernen() {
    register_().clear();
    anzahlLogger = 0;
}

// Host texts are ISO 8859-1; the terminal reads UTF-8.
VemoString latin1NachUtf8(const VemoString& text) {
    VemoString aus;
    aus.reserve(text.size());
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            aus += c;
        } else {
            aus += static_cast<char>(0xC0 | (b >> 6));
            aus += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return aus;
}

void Logger::schreibe(const VemoString& zeile) {
    // Each text up to its first NUL byte, as the C runtime's "%s" would write it.
    schreibeUtf8(stderr, "[" + VemoString(name_.c_str()) + "] " + VemoString(latin1NachUtf8(zeile).c_str()) + "\n");
}

void Logger::beginMethod(const VemoString& methode) { schreibe("begin " + methode); }
void Logger::endMethod(const VemoString& methode) { schreibe("end " + methode); }
void Logger::debug(const VemoString& text) {
    if (debug_) schreibe("debug: " + text);
}
void Logger::vemoLog(const VemoString& kategorie, int, const VemoString& text, int) {
    schreibe(kategorie + ": " + text);
}

}  // namespace vemo
