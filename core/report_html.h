// The HTML report of one checked case for a person to read and keep with the return, and the
// pieces of HTML every report page shares (escaping, the style sheet, the provenance at the foot).
#pragma once

#include <string>

#include "core/case_reader.h"
#include "core/check_run.h"
#include "core/plugin_host.h"

namespace tarvix_core {

// Where a result comes from: named at the foot of every report so that a page kept with a return
// says which program and plug-in judged it, and when.
struct Herkunft {
    std::string programm;        // the program's version text
    std::string pluginDatei;     // the plug-in library loaded (path as given)
    std::string dateiVersion;    // the plug-in's file version
    std::string produktVersion;  // the plug-in's product version
    std::string zeitpunkt;       // when the run began: "2026-12-25 03:49:42 UTC"
};

// The provenance of a run with the loaded plug-in; the time is now.
Herkunft herkunftVon(const PluginHost& host, const std::string& pluginPfad, const std::string& programm);

// The present time as Herkunft::zeitpunkt writes it (UTC).
std::string jetztText();

// UTF-8 text as HTML text or attribute value: & < > " ' escaped, control characters (other than
// tab and line end) replaced, so nothing from a case can open an element or end an attribute.
std::string htmlText(const std::string& utf8);

// An id (and link target) for a field key, made of letters, digits, '-' and '_' only.
std::string feldAnker(const std::string& schluessel);

// The opening of a self-contained German page (UTF-8, inline style sheet for screen and A4 print),
// up to and including <body>.
std::string htmlKopf(const std::string& titel);

// The provenance as the page's foot, up to and including </html>; jahr and unterfallart are left
// out when empty (a batch covers many).
std::string htmlFuss(const Herkunft& h, const std::string& unterfallart, const std::string& jahr);

// The whole page for one case: the verdict, the header values as read, every report with its
// error number, message, rule and fields (each a link to the field's row), the table of all
// fields with the value before the check beside the value after it, the provenance at the foot.
// eingabe is the case as read, before the check rewrote anything.
std::string htmlBericht(const FallErgebnis& e, const Falldaten& eingabe, const Herkunft& h);

}  // namespace tarvix_core
