// What parent and worker process say to each other, and the worker's side of it: the piece of
// lines sent to a worker, the answer record of one line, the configuration writes carried with
// it, and the loop a worker runs.
//
// Parent to worker:  "S N C\n" then C lines, each ending in "\n" (N: number of the first line);
//                    or, for a pool's request, "F A N L\n" then L bytes of case (A: the form of
//                    answer, Antwortform; N: the line number of a batch line), answered at once.
// Worker to parent:  per line, in order, "R S J K\n" then J bytes of result line and K bytes of
//                    configuration writes (S: status 0, 1 or 2; 3 for a refused case, whose text
//                    is the refusal and whose status is 2).
// Configuration writes, one after the other: "W" and three fields (file, key, value) for a
// writeValue, "S" and one field (file) for a save, "D" and one field (the content) for a dump
// file; a field is its length in decimal, ":", and its bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/answer_form.h"
#include "core/batch.h"
#include "core/batch_scheduler.h"
#include "core/line_reader.h"
#include "host/vemoutil.h"
#include "platform/vemoutil/ini_config.h"

namespace tarvix_core {

// "S N C\n" and the lines [anfang, ende), appended to aus.
void haengeStueckAn(std::string& aus, long erste, const std::string* anfang, const std::string* ende);

// "F A N L\n" and the case, appended to aus.
void haengeFallAn(std::string& aus, Antwortform form, long zeile, const std::string& fall);

// One answer record appended to aus.
void haengeAntwortAn(std::string& aus, const ZeilenAntwort& antwort);

enum class Lesestand { Ganz, Unvollstaendig, Fehlerhaft };
// Reads the record that starts at pos in puffer; Ganz: antwort holds it and pos is past it.
Lesestand leseAntwort(const std::string& puffer, std::size_t& pos, ZeilenAntwort& antwort);

// The head of the record at pos in the n bytes at p, read without copying: Ganz when the whole
// record is there; its result line starts at anfang, its writes right after it.
struct AntwortKopf {
    int status = 0;
    bool abgelehnt = false;
    std::size_t anfang = 0, json = 0, vorgaenge = 0;
};
Lesestand leseAntwortKopf(const char* p, std::size_t n, std::size_t& pos, AntwortKopf& kopf);

// The worker's configuration service: reads and writes go to the process's configuration as in a
// single process (so the worker's own later lines see them and the result document lists them),
// but nothing is saved and the dump file goes into a folder of the worker's own: every write, save
// and dump of a check is recorded instead, for the parent to make in input order.
class KonfigAufzeichnung : public vemo::service::KonfigurationsService {
public:
    explicit KonfigAufzeichnung(vemo::IniKonfiguration& konfiguration);
    ~KonfigAufzeichnung() override;
    KonfigAufzeichnung(const KonfigAufzeichnung&) = delete;
    KonfigAufzeichnung& operator=(const KonfigAufzeichnung&) = delete;

    vemo::VemoString configPath(const vemo::VemoString& datei) override;
    vemo::VemoString readValue(const vemo::VemoString& datei, const vemo::VemoString& schluessel,
                               const vemo::VemoString& vorgabe) override;
    void writeValue(const vemo::VemoString& datei, const vemo::VemoString& schluessel,
                    const vemo::VemoString& wert) override;
    void save(const vemo::VemoString& datei) override;

    // The recorded writes of the check just made, with its dump files (taken out of the worker's
    // folder); empties the record.
    std::string nimmVorgaenge();
    // Removes the worker's dump folder (before the worker ends).
    void raeumeAuf();

private:
    vemo::IniKonfiguration& konfiguration_;
    std::string vorgaenge_;
    std::string dumpOrdner_;  // made at the first look-up of the dump folder
    bool dumpGefragt_ = false;
};

// The folder a worker of that process id gives the plug-in for its dump files, so that the parent
// can remove it when the worker ended without doing so.
std::string arbeiterDumpOrdner(long prozess);
void entferneArbeiterDumpOrdner(long prozess);

// Makes the recorded writes of one line in the parent's configuration: writes, saves, and each
// dump file under the next free number of the dump folder the configuration names then (as the
// plug-in numbers them). Returns "" or, when a save failed, the reason a single process gives
// for the line ("the configuration could not be saved: ..."); the writes after it are not made,
// as the check would have stopped there.
std::string wendeVorgaengeAn(vemo::IniKonfiguration& konfiguration, const std::string& vorgaenge);

// The worker's loop: reads pieces from ein, checks each line with pruefe and sends the answers
// with sende (false: the parent is gone), at the end of every piece and whenever 64 KiB wait; a
// pool's request is answered by beantworte and sent at once (a worker without beantworte takes
// it for a broken protocol). Returns 0 at the end of its input, 3 when the parent is gone or
// broke the protocol.
using ZeilePruefen = std::function<ZeilenAntwort(long nummer, const std::string& zeile)>;
using FallBeantworten = std::function<ZeilenAntwort(Antwortform form, long zeile, const std::string& fall)>;
int arbeiterDienst(ZeilenLeser& ein, const std::function<bool(const std::string&)>& sende, const ZeilePruefen& pruefe,
                   const FallBeantworten& beantworte = FallBeantworten());

// The check of one line in a worker: bearbeiteZeile with the configuration service aufzeichnung
// installed, and the writes it recorded.
ZeilenAntwort pruefeImArbeiter(long nummer, const std::string& zeile, PluginHost& host,
                               vemo::IniKonfiguration& konfiguration, KonfigAufzeichnung& aufzeichnung);

// A pool's request in a worker: beantworteFall with the configuration service aufzeichnung
// installed, and the writes it recorded.
ZeilenAntwort beantworteImArbeiter(Antwortform form, long zeile, const std::string& fall, PluginHost& host,
                                   vemo::IniKonfiguration& konfiguration, KonfigAufzeichnung& aufzeichnung,
                                   const Herkunft& herkunft);

// The reason given for a line longer than a case may be.
std::string zuLangText();

}  // namespace tarvix_core
