// The plug-in's five entry points with C linkage, its version texts and its one service object.
#include "plugin/plugin_exports.h"

#include <cstdlib>
#include <cstring>

#include "caseaccess/rule_rows.h"
#include "driver/validation_service.h"
#include "host/vemoutil.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

const char* const kLoggerName = "vemo.check.tarvix.TarvixPlugin";
const char kProduktVersion[] = "11, 6, 2, 30320";
const char kDateiVersion[] = "2010, 2, 16, 0";
static_assert(sizeof kProduktVersion == 16 && sizeof kDateiVersion == 15, "version texts with their terminators");

// The one service object of the process, deleted when the library is unloaded.
tarvix::TarvixValidierungsService* dienst = nullptr;
bool aufraeumenRegistriert = false;

void dienstLoeschen() {
    delete dienst;
    dienst = nullptr;
}

// Brackets an entry point with beginMethod and endMethod when the logger has debug output.
class Methodenklammer {
public:
    explicit Methodenklammer(const char* methode) : methode_(methode) {
        log_ = vemo::Logger::getInstance(kLoggerName);
        if (log_ != nullptr && log_->isDebugEnabled()) log_->beginMethod(methode_);
    }
    ~Methodenklammer() {
        if (log_ != nullptr && log_->isDebugEnabled()) log_->endMethod(methode_);
    }
    Methodenklammer(const Methodenklammer&) = delete;
    Methodenklammer& operator=(const Methodenklammer&) = delete;

private:
    const char* methode_;
    vemo::Logger* log_;
};

}  // namespace

#if defined(_WIN32)
// Loading creates the configuration's constant texts (static initialisation) and nothing else.
// The plug-in keeps no per-thread state, so Windows need not call in for every thread the host
// starts or ends. At unload the C runtime of this DLL runs what atexit registered here, which
// deletes the service object.
extern "C" BOOL WINAPI DllMain(HINSTANCE modul, DWORD grund, LPVOID) {
    if (grund == DLL_PROCESS_ATTACH) ::DisableThreadLibraryCalls(modul);
    return TRUE;
}
#endif

bool vemo_plugin_initialize(vemo::VemoPlugin* plugin) {
    Methodenklammer klammer("TarvixPlugin::vemo_plugin_initialize");
    plugin->setProduktVersion(kProduktVersion);
    plugin->setFileVersion(kDateiVersion);

    vemo::VeranlagungszeitraumListe zeitraeume;
    for (int jahr = tarvix::kErstesJahr; jahr <= tarvix::kLetztesJahr; ++jahr)
        zeitraeume.push_back(vemo::Veranlagungszeitraum(jahr, "YYYY"));
    vemo::UnterfallartZeitraumMap map;
    map.insert({vemo::Unterfallart(50), zeitraeume});

    vemo::VemoValidierungsServiceErweiterung erweiterung(map);
    erweiterung.setServiceFactoryName("vemo_plugin_get_check_service");
    erweiterung.addVorbedingung(vemo::Bedingung(vemo::BEDINGUNG_FALL_VORHANDEN));
    // The host's plug-in object is a VemoPluginV1, which keeps a copy of the extension.
    if (auto* v1 = dynamic_cast<vemo::VemoPluginV1*>(plugin)) v1->addErweiterung(erweiterung);
    return true;
}

void vemo_plugin_get_types(std::vector<vemo::tag_erweiterung_typ>& typen) {
    Methodenklammer klammer("TarvixPlugin::vemo_plugin_get_types");
    typen.push_back(vemo::ERWEITERUNG_VALIDIERUNGSSERVICE);
}

vemo::service::ValidierungsService* vemo_plugin_get_check_service() {
    Methodenklammer klammer("TarvixPlugin::vemo_plugin_get_check_service");
    if (!aufraeumenRegistriert) {
        aufraeumenRegistriert = true;
        std::atexit(dienstLoeschen);
    }
    if (dienst == nullptr) dienst = new tarvix::TarvixValidierungsService();
    return dienst;
}

void getVemoSharedLibProductversion(char* puffer) { std::memcpy(puffer, kProduktVersion, sizeof kProduktVersion); }

void getVemoSharedLibFileversion(char* puffer) { std::memcpy(puffer, kDateiVersion, sizeof kDateiVersion); }
