/*
 * Construction loads the library, resolves its two entry points, initialises plugin_, and then
 * checks both the types the plug-in offers and the extensions it registered. For a case,
 * dienstFuer goes from kind and year through erweiterungFuer to an extension, and from its factory
 * name to a function in the same library. The service a factory returns is kept in dienste_, so
 * kinds and years that share a factory share one service. An unusable plug-in surfaces as
 * LadeFehler, an uncovered case as NichtRegistriert.
 */
#include "core/plugin_host.h"

#include <algorithm>
#include <vector>

#include "core/case_reader.h"
#include "core/text_encoding.h"
#include "platform/vemoutil/data_file.h"
#include "platform/vemoutil/message_texts.h"
#include "plugin/plugin_exports.h"

#ifndef TARVIX_PLUGIN_DATEI
#define TARVIX_PLUGIN_DATEI "libtarvix.so"
#endif
// Where an installation keeps the plug-in, relative to the program's folder ("" when unknown).
#ifndef TARVIX_PLUGIN_INSTALLIERT
#define TARVIX_PLUGIN_INSTALLIERT ""
#endif

namespace tarvix_core {

namespace {

// F has to be the pointer type of the very function exported under this name: the symbol arrives
// as a bare address, and the cast cannot check the signature.
template <typename F>
F eintrittspunkt(const Bibliothek& b, const char* name) {
    void* s = b.symbol(name);
    if (s == nullptr) throw LadeFehler(b.pfad() + ": the plug-in exports no " + name);
    return reinterpret_cast<F>(s);
}

std::string artText(const vemo::Unterfallart& art) { return "\"" + fuerMeldung(latin1NachUtf8(art.getText())) + "\""; }

}  // namespace

// With the program in /opt/a/bin and TARVIX_PLUGIN_INSTALLIERT set to "../lib", the second
// candidate is /opt/a/bin/../lib/ plus the file name. It is tried only when nothing lies beside
// the program, so a build folder's own plug-in wins.
std::string standardPluginPfad() {
    const std::string programm = programmOrdner();
    const std::string ordner = programm.empty() ? std::string(".") : programm;
    const std::string daneben = ordner + "/" + TARVIX_PLUGIN_DATEI;
    // A build folder has the plug-in beside the program; an installation in its library folder.
    if (*TARVIX_PLUGIN_INSTALLIERT != '\0' && !vemo::datenDateiDa(daneben)) {
        const std::string installiert = ordner + "/" + TARVIX_PLUGIN_INSTALLIERT + "/" + TARVIX_PLUGIN_DATEI;
        if (vemo::datenDateiDa(installiert)) return installiert;
    }
    // Also returned when neither place has the file; the failure then shows when the library is
    // loaded.
    return daneben;
}

PluginHost::PluginHost(const std::string& pfad, bool datenVorab) : bibliothek_(Bibliothek::lade(pfad)) {
    const auto initialisiere = eintrittspunkt<vemo_plugin_initialize_t>(*bibliothek_, "vemo_plugin_initialize");
    const auto typen = eintrittspunkt<vemo_plugin_get_types_t>(*bibliothek_, "vemo_plugin_get_types");

    if (!initialisiere(&plugin_)) throw LadeFehler(pfad + ": the plug-in's initialisation failed");
    // The platform's tables and the case reader now, not at the first check.
    if (datenVorab) {
        vemo::ladeDatendateien();
        bereiteFallLeserVor();
    }
    std::vector<vemo::tag_erweiterung_typ> angeboten;
    typen(angeboten);
    if (std::find(angeboten.begin(), angeboten.end(), vemo::ERWEITERUNG_VALIDIERUNGSSERVICE) == angeboten.end())
        throw LadeFehler(pfad + ": the plug-in offers no validation service");
    // The offered types are only an announcement. dienstFuer works from the registered objects, so
    // without one of the validation type every case would be refused later.
    const auto& e = plugin_.getErweiterungen();
    if (std::none_of(e.begin(), e.end(), [](const vemo::VemoErweiterung* x) {
            return dynamic_cast<const vemo::VemoValidierungsServiceErweiterung*>(x) != nullptr;
        }))
        throw LadeFehler(pfad + ": the plug-in registered no validation-service extension");
}

// The first match in the order of plugin_'s list wins, and only the year of a period is compared.
// Null means that nothing covers the case.
const vemo::VemoValidierungsServiceErweiterung* PluginHost::erweiterungFuer(
    const vemo::Unterfallart& art, const vemo::Veranlagungszeitraum& zeitraum) const {
    if (zeitraum.isUngueltig()) return nullptr;
    for (const vemo::VemoErweiterung* e : plugin_.getErweiterungen()) {
        const auto* v = dynamic_cast<const vemo::VemoValidierungsServiceErweiterung*>(e);
        if (v == nullptr) continue;
        const vemo::VeranlagungszeitraumListe* liste = v->getVeranlagungszeitraeumeFuerUnterfallArt(art);
        if (liste == nullptr) continue;
        for (const vemo::Veranlagungszeitraum& z : *liste)
            if (!z.isUngueltig() && z.getJahr() == zeitraum.getJahr()) return v;
    }
    return nullptr;
}

// "Unterfallart 50 for 1998 to 2009", from what the extensions registered.
std::string PluginHost::registriertText() const {
    std::string text;
    for (const vemo::VemoErweiterung* e : plugin_.getErweiterungen()) {
        const auto* v = dynamic_cast<const vemo::VemoValidierungsServiceErweiterung*>(e);
        if (v == nullptr) continue;
        for (const auto& [art, liste] : v->getVeranlagungszeitraumUnterfallartMap()) {
            // 0 in von stands for no valid year yet. The years 2001, 1998, 2009 move von from 2001
            // to 1998 and end with bis at 2009. Only the outer years are named, so a gap between
            // them does not show in the text.
            int von = 0, bis = 0;
            for (const auto& z : liste) {
                if (z.isUngueltig()) continue;
                if (von == 0 || z.getJahr() < von) von = z.getJahr();
                if (z.getJahr() > bis) bis = z.getJahr();
            }
            if (!text.empty()) text += "; ";
            text +=
                "Unterfallart " + artText(art) +
                (von == 0 ? std::string(" for no year") : " for " + std::to_string(von) + " to " + std::to_string(bis));
        }
    }
    return text.empty() ? std::string("nothing") : text;
}

vemo::service::ValidierungsService& PluginHost::dienstFuer(const vemo::Unterfallart& art,
                                                           const vemo::Veranlagungszeitraum& zeitraum) {
    const auto* erweiterung = erweiterungFuer(art, zeitraum);
    if (erweiterung == nullptr) {
        // An invalid period has no year to name, so the message quotes its text instead.
        const std::string jahr = zeitraum.isUngueltig()
                                     ? "zeitraum " + fuerMeldung(latin1NachUtf8(zeitraum.getText())) +
                                           ", which does not fit its format and names no year"
                                     : "the year " + std::to_string(zeitraum.getJahr());
        throw NichtRegistriert("the plug-in does not check Unterfallart " + artText(art) + " with " + jahr +
                               " (registered: " + registriertText() + ")");
    }
    const std::string name = erweiterung->getServiceFactoryName();
    auto it = dienste_.find(name);
    if (it == dienste_.end()) {
        const auto fabrik = eintrittspunkt<vemo_plugin_get_check_service_t>(*bibliothek_, name.c_str());
        vemo::service::ValidierungsService* dienst = fabrik();
        // Thrown before the emplace, so a null service never enters the map and the next such case
        // calls the factory again. The map holds plain pointers, and the host deletes none of
        // them.
        if (dienst == nullptr) throw LadeFehler(bibliothek_->pfad() + ": " + name + " returned no service");
        it = dienste_.emplace(name, dienst).first;
    }
    return *it->second;
}

}  // namespace tarvix_core
