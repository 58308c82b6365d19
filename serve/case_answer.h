// One case checked in this process and answered in the form a request asks for.
#pragma once

#include <string>

#include "core/plugin_host.h"
#include "core/report_html.h"
#include "platform/vemoutil/ini_config.h"
#include "serve/check_service.h"

namespace tarvix_serve {

// Reads, checks and formats one case as the command line does; a case it would refuse gets its
// message (Art::Abgelehnt). The plug-in's writes are in the answer's konfiguration. herkunft: the
// foot of the HTML report (its time is set to the moment of the check).
Antwort beantworteFall(const std::string& fall, Darstellung darstellung, long zeile, tarvix_core::PluginHost& host,
                       vemo::IniKonfiguration& konfiguration, const tarvix_core::Herkunft& herkunft);

// The message of a refused case when its JSON is malformed: "line L, column C: ...".
std::string jsonFehlerText(const std::string& meldung, std::size_t zeile, std::size_t spalte);

}  // namespace tarvix_serve
