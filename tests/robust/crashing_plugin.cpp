// A plug-in for the tests of the batch workers: it hands every call on to the real plug-in, except
// that a case whose name (3000901) is "ABSTURZ" ends the process checking it with SIGABRT, as a
// crash inside a plug-in would, and one named "LANGSAM" is checked only after a second's sleep.
// On Windows the real plug-in is the Tarvix.dll beside this library.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/descriptors.h"
#include "plugin/plugin_exports.h"

namespace {

#if defined(_WIN32)
HMODULE echtesPlugin() {
    static HMODULE handle = [] {
        HMODULE selbst = nullptr;
        ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCSTR>(&echtesPlugin), &selbst);
        char pfad[MAX_PATH];
        const DWORD n = ::GetModuleFileNameA(selbst, pfad, MAX_PATH);
        std::string ordner(pfad, n);
        ordner.erase(ordner.find_last_of("\\/") + 1);
        return ::LoadLibraryA((ordner + "Tarvix.dll").c_str());
    }();
    if (handle == nullptr) std::abort();
    return handle;
}

template <typename F>
F echt(const char* name) {
    FARPROC s = ::GetProcAddress(echtesPlugin(), name);
    if (s == nullptr) std::abort();
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(s));
}

void schlafe() { ::Sleep(1000); }
#else
void* echtesPlugin() {
    static void* handle = ::dlopen(TARVIX_ECHTES_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) std::abort();
    return handle;
}

template <typename F>
F echt(const char* name) {
    void* s = ::dlsym(echtesPlugin(), name);
    if (s == nullptr) std::abort();
    return reinterpret_cast<F>(s);
}

void schlafe() { ::sleep(1); }
#endif

class AbsturzDienst : public vemo::service::ValidierungsService {
public:
    explicit AbsturzDienst(vemo::service::ValidierungsService& echt) : echt_(echt) {}

    int validate(vemo::VemoSteuerFallBase& fall, const vemo::Unterfallart& art,
                 const vemo::Veranlagungszeitraum& zeitraum, vemo::PruefErgebnis& ergebnis, void* r1,
                 void* r2) override {
        bool gefunden = false;
        const vemo::VemoString name = fall.getFeldWert(gefunden, "3000901", 1, 1);
        if (gefunden && name == "ABSTURZ") std::abort();
        if (gefunden && name == "LANGSAM") schlafe();
        return echt_.validate(fall, art, zeitraum, ergebnis, r1, r2);
    }

private:
    vemo::service::ValidierungsService& echt_;
};

}  // namespace

bool vemo_plugin_initialize(vemo::VemoPlugin* plugin) {
    return echt<vemo_plugin_initialize_t>("vemo_plugin_initialize")(plugin);
}

void vemo_plugin_get_types(std::vector<vemo::tag_erweiterung_typ>& typen) {
    echt<vemo_plugin_get_types_t>("vemo_plugin_get_types")(typen);
}

vemo::service::ValidierungsService* vemo_plugin_get_check_service() {
    static AbsturzDienst dienst(*echt<vemo_plugin_get_check_service_t>("vemo_plugin_get_check_service")());
    return &dienst;
}

void getVemoSharedLibProductversion(char* puffer) {
    echt<vemo_shared_lib_version_t>("getVemoSharedLibProductversion")(puffer);
}

void getVemoSharedLibFileversion(char* puffer) {
    echt<vemo_shared_lib_version_t>("getVemoSharedLibFileversion")(puffer);
}
