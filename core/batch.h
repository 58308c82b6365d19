// The batch every front end runs: cases pulled line by line from a source, checked in this
// process or by worker processes, their result lines pushed to a sink in input order.
//
// A front end (the command line, a Python module, a service) makes one Pruefumgebung per process:
// it owns the configuration (zq.ini, tdf.dii) and the plug-in, loaded once. It then either checks
// cases one at a time with pruefeZeile, or runs batchLauf over a ZeilenQuelle and an
// ErgebnisSenke of its own. For request/response use from many threads see core/worker_pool.h.
//
// Only one validation runs at a time in a process (the plug-in's current case is process-wide):
// a Pruefumgebung is not for concurrent use, and several cases at once need worker processes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/plugin_host.h"
#include "platform/vemoutil/ini_config.h"

namespace tarvix_core {

// The largest case: a batch line or a case file of more bytes is refused unread. No real return
// comes near it (one of every field the rules read is some 6 KB), and it bounds the memory that
// one case can take.
constexpr std::size_t kHoechsteFallGroesse = 1u << 20;

// The answer to one input line.
struct ZeilenAusgang {
    int status;        // 0 passed, 1 failed the check, 2 could not be used
    std::string json;  // one line of JSON, without the line end
};

// What a check process is given: the plug-in and the folder of the configuration files.
struct PruefOptionen {
    std::string pluginPfad;    // empty: the plug-in beside the program (standardPluginPfad)
    std::string konfigOrdner;  // empty: the configuration lives in memory and starts empty
    // The platform's data files read when the plug-in loads (PluginHost): false for a front end
    // that checks one case and ends, which then reads only the tables that case needs.
    bool datenVorab = true;
};

// The configuration and the plug-in of this process. The constructor reads the configuration
// (throws vemo::KonfigurationsFehler for an unreadable or malformed file) and installs it as the
// host's configuration service for the lifetime of the object; the plug-in is loaded by the
// first call of host() (or ladePlugin()), so that a front end may refuse a bad case before it
// loads anything. Loggers (vemo::Logger::aktiviere) must be switched on before the plug-in loads.
// One object per process: the configuration service is process-wide.
class Pruefumgebung {
public:
    explicit Pruefumgebung(const PruefOptionen& optionen);
    ~Pruefumgebung();
    Pruefumgebung(const Pruefumgebung&) = delete;
    Pruefumgebung& operator=(const Pruefumgebung&) = delete;

    // Loads and initialises the plug-in unless done; throws LadeFehler (or another
    // std::exception) when it cannot be loaded.
    void ladePlugin();
    PluginHost& host();  // ladePlugin() first
    vemo::IniKonfiguration& konfiguration() { return *konfiguration_; }
    const PruefOptionen& optionen() const { return optionen_; }

    // Checks one case text (line number nummer in the result document) in this process: every
    // refusal of the case format and every failure of the check becomes a result line of status
    // 2, nothing is thrown. The configuration writes are made and saved here.
    ZeilenAusgang pruefeZeile(long nummer, const std::string& fallText);
    // The same with the answer written into json (its memory used again); returns the status.
    int pruefeZeile(long nummer, const std::string& fallText, std::string& json);

private:
    PruefOptionen optionen_;
    std::unique_ptr<vemo::IniKonfiguration> konfiguration_;
    std::unique_ptr<PluginHost> host_;
};

// Where a batch takes its lines from. Called from the thread that runs batchLauf only.
class ZeilenQuelle {
public:
    virtual ~ZeilenQuelle() = default;
    // The next line without its line end; false at the end of the input (or when it could not be
    // read further: fehler() tells). zuLang: the line had more than kHoechsteFallGroesse bytes and
    // zeile is empty; the batch answers it with an error line of its own.
    virtual bool naechste(std::string& zeile, bool& zuLang) = 0;
    // The same line appended to stueck, followed by "\n" (nothing appended when zuLang): the
    // batch with worker processes keeps a piece's lines in one text. A source that holds its
    // input in a buffer appends straight from it; the default calls naechste.
    virtual bool naechsteAn(std::string& stueck, bool& zuLang);
    // Another line (or the end) can be had without waiting. A batch hands out what it has before
    // it waits: whoever feeds lines one by one gets each answer without the end of the input.
    virtual bool weitereBereit() = 0;
    // The error number of a failed read, 0 when none; a failed read makes the batch status 2.
    virtual int fehler() const { return 0; }
    // A POSIX file descriptor that becomes readable when input arrives, for the batch to wait on
    // together with its workers; -1 (the default): none, the batch then looks at weitereBereit
    // again every few milliseconds while it waits for its workers.
    virtual int wartbareDatei() const { return -1; }
};

// Where a batch puts its result lines: every line once, in input order, numbered from 1.
class ErgebnisSenke {
public:
    virtual ~ErgebnisSenke() = default;
    // The answer to line nummer. False stops the batch (the output failed); batchLauf then returns 2.
    virtual bool zeile(long nummer, const ZeilenAusgang& ausgang) = 0;
    // The same from a caller that needs ausgang no more: the sink may take its text instead of
    // copying it (the worker pool hands a service's answer on so). The default calls zeile.
    virtual bool uebernimmZeile(long nummer, ZeilenAusgang& ausgang) { return zeile(nummer, ausgang); }
    // The batch is about to wait for input, or (in a single process) 64 KiB of results were given
    // since the last call: pass on (flush) what was given so far. False as above.
    virtual bool warten() = 0;
};

struct BatchOptionen {
    // Worker processes: 1 checks every line in this process. With more, a worker whose check of a
    // line crashes costs that line only: it gets {"zeile":N,"fehler":"the worker process checking
    // this line was ended by signal S"} (on Windows "... by exception 0x..."), and every other
    // line is checked by another worker. With one process a crash ends the batch; the lines
    // answered before it have been given to the sink (and flushed by warten at least every
    // 64 KiB of results).
    int jobs = 1;
};

// Runs the batch over the lines of quelle, with the plug-in and configuration of umgebung; the
// configuration writes of every line (and its dump file) are applied in input order as a single
// process would make them, whatever worker checked the line. Returns the batch status: 2 when a
// line could not be used (or the input could not be read, or the sink failed), else 1 when a
// case failed, else 0. Loads the plug-in if umgebung has not yet (throws as ladePlugin).
// On Windows a worker is a new run of the same program with the same command line: such a program
// must first ask istArbeiterLauf() and then serve its parent with arbeiterLauf (worker_transport.h).
int batchLauf(ZeilenQuelle& quelle, ErgebnisSenke& senke, const BatchOptionen& optionen, Pruefumgebung& umgebung);

// The answer to a line that could not be used: {"zeile":N,"fehler":"..."}.
std::string fehlerZeile(long zeile, const std::string& meldung);

// Checks the case of one line (line end already removed) in this process, with that plug-in and
// configuration: what Pruefumgebung::pruefeZeile does.
ZeilenAusgang bearbeiteZeile(long zeile, const std::string& text, PluginHost& host,
                             vemo::IniKonfiguration& konfiguration);

// The same with the answer written into json (its memory used again); returns the status. The
// case as read and the result of its check are kept by the thread from line to line, so a line
// costs no allocation that the line before has made already.
int bearbeiteZeile(long zeile, const std::string& text, PluginHost& host, vemo::IniKonfiguration& konfiguration,
                   std::string& json);

struct FallErgebnis;

// The check of bearbeiteZeile for a front end that writes the answer in a form of its own (with
// schreibeErgebnis, core/result_line.h): the result, or nullptr with the reason the case could not
// be used in fehler (the "fehler" of its batch line; the line too long is the caller's to refuse).
// The result is the calling thread's own and stays until its next call.
const FallErgebnis* pruefeFallText(const std::string& text, PluginHost& host, vemo::IniKonfiguration& konfiguration,
                                   std::string& fehler);

}  // namespace tarvix_core
