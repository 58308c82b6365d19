// Reads the version resource of Tarvix.dll back through the Windows version API, calls the two
// version functions through the library's exports, and checks what loading and unloading do:
// thread notifications are switched off, and the unload deletes the service object.
//
//   tarvix_version_test.exe [PATH\Tarvix.dll]     (default: Tarvix.dll beside the program)
//
// Prints one line per check and ends with status 0 when every check holds, 1 otherwise.
#include <malloc.h>
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/plugin_exports.h"

namespace {

int fehler = 0;

void pruefe(bool gilt, const std::string& was, const std::string& gefunden = std::string()) {
    std::printf("%s %s%s%s\n", gilt ? "ok  " : "FAIL", was.c_str(), gefunden.empty() ? "" : ": ", gefunden.c_str());
    if (!gilt) ++fehler;
}

std::string neben(const std::string& datei) {
    char puffer[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, puffer, MAX_PATH);
    std::string pfad(puffer, n);
    const auto p = pfad.find_last_of("\\/");
    return (p == std::string::npos ? std::string() : pfad.substr(0, p + 1)) + datei;
}

std::string version(DWORD hoch, DWORD tief) {
    return std::to_string(HIWORD(hoch)) + "." + std::to_string(LOWORD(hoch)) + "." + std::to_string(HIWORD(tief)) +
           "." + std::to_string(LOWORD(tief));
}

void ressource(const std::string& dll) {
    DWORD griff = 0;
    const DWORD groesse = ::GetFileVersionInfoSizeA(dll.c_str(), &griff);
    pruefe(groesse > 0, "the library has a version resource");
    if (groesse == 0) return;
    std::vector<char> daten(groesse);
    pruefe(::GetFileVersionInfoA(dll.c_str(), 0, groesse, daten.data()) != 0, "GetFileVersionInfo reads it");

    VS_FIXEDFILEINFO* fest = nullptr;
    UINT laenge = 0;
    const bool hatFest = ::VerQueryValueA(daten.data(), "\\", reinterpret_cast<void**>(&fest), &laenge) != 0 &&
                         fest != nullptr && laenge >= sizeof(VS_FIXEDFILEINFO);
    pruefe(hatFest, "the fixed part is there");
    if (hatFest) {
        pruefe(fest->dwSignature == 0xFEEF04BD, "the fixed part carries its signature");
        const std::string datei = version(fest->dwFileVersionMS, fest->dwFileVersionLS);
        const std::string produkt = version(fest->dwProductVersionMS, fest->dwProductVersionLS);
        pruefe(datei == "2010.2.16.0", "file version 2010.2.16.0", datei);
        pruefe(produkt == "11.6.2.30320", "product version 11.6.2.30320", produkt);
        pruefe(fest->dwFileType == VFT_DLL, "file type: dynamic library");
        pruefe((fest->dwFileFlags & fest->dwFileFlagsMask & (VS_FF_DEBUG | VS_FF_PRERELEASE)) == 0,
               "neither a debug nor a pre-release build");
    }

    struct Sprache {
        WORD sprache, codeSeite;
    }* sprachen = nullptr;
    const bool hatSprache = ::VerQueryValueA(daten.data(), "\\VarFileInfo\\Translation",
                                             reinterpret_cast<void**>(&sprachen), &laenge) != 0 &&
                            sprachen != nullptr && laenge >= sizeof(Sprache);
    pruefe(hatSprache, "the resource names the language of its texts");
    if (!hatSprache) return;
    char block[64];
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", sprachen->sprache, sprachen->codeSeite);

    struct Text {
        const char* name;
        const char* erwartet;
    };
    const Text texte[] = {
        {"FileDescription", "Tarvix DLL"},     {"InternalName", "Tarvix"},
        {"OriginalFilename", "Tarvix.dll"},    {"FileVersion", "2010, 2, 16, 0"},
        {"ProductVersion", "11, 6, 2, 30320"},
    };
    for (const Text& t : texte) {
        char* wert = nullptr;
        UINT n = 0;
        const std::string frage = std::string(block) + t.name;
        const bool da =
            ::VerQueryValueA(daten.data(), frage.c_str(), reinterpret_cast<void**>(&wert), &n) != 0 && wert != nullptr;
        // n counts the characters with the terminator; some versions of the API leave it out.
        const std::string gefunden = da ? std::string(wert, ::strnlen(wert, n)) : std::string("(missing)");
        pruefe(gefunden == t.erwartet, std::string(t.name) + " \"" + t.erwartet + "\"", gefunden);
    }
}

// A function writes its text with the terminator and not one byte more.
void versionsFunktion(HMODULE modul, const char* name, const char* erwartet) {
    const auto f = reinterpret_cast<vemo_shared_lib_version_t>(reinterpret_cast<void*>(::GetProcAddress(modul, name)));
    pruefe(f != nullptr, std::string(name) + " is exported");
    if (f == nullptr) return;
    char puffer[32];
    std::memset(puffer, '#', sizeof puffer);
    f(puffer);
    const std::size_t n = std::strlen(erwartet) + 1;
    const bool genau = std::memcmp(puffer, erwartet, n) == 0 && puffer[n] == '#';
    pruefe(genau, std::string(name) + " writes \"" + erwartet + "\" and " + std::to_string(n) + " bytes",
           std::string(puffer, ::strnlen(puffer, sizeof puffer)));
}

// The loader's flag "do not call for threads", set by DisableThreadLibraryCalls.
constexpr ULONG kKeineThreadAufrufe = 0x00040000;

bool loaderFlags(HMODULE modul, ULONG& flags) {
    PROCESS_BASIC_INFORMATION info{};
    if (::NtQueryInformationProcess(::GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) != 0 ||
        info.PebBaseAddress == nullptr)
        return false;
    const PEB* peb = info.PebBaseAddress;
    const LIST_ENTRY* kopf = &peb->Ldr->InMemoryOrderModuleList;
    for (const LIST_ENTRY* e = kopf->Flink; e != kopf; e = e->Flink) {
        const auto* eintrag = CONTAINING_RECORD(e, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
        if (eintrag->DllBase != modul) continue;
        // Flags follow the base name, in the first of the reserved words.
        flags = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(eintrag->Reserved5[0]));
        return true;
    }
    return false;
}

// Whether the module's image has a directory of static thread-local storage.
bool hatStatischenTls(HMODULE modul) {
    const auto* basis = reinterpret_cast<const unsigned char*>(modul);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(basis);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(basis + dos->e_lfanew);
    return nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_TLS &&
           nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS].Size > 0;
}

// Whether the heap of the C runtime holds the block at p as allocated.
bool belegt(const void* p) {
    const HANDLE heap = reinterpret_cast<HANDLE>(::_get_heap_handle());
    PROCESS_HEAP_ENTRY e{};
    bool gefunden = false;
    ::HeapLock(heap);
    while (::HeapWalk(heap, &e)) {
        if ((e.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0) continue;
        const char* anfang = static_cast<const char*>(e.lpData);
        if (p >= anfang && p < anfang + e.cbData) {
            gefunden = true;
            break;
        }
    }
    ::HeapUnlock(heap);
    return gefunden;
}

void ladenUndEntladen(const std::string& dll) {
    HMODULE modul = ::LoadLibraryExA(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    pruefe(modul != nullptr, "LoadLibrary loads " + dll);
    if (modul == nullptr) return;

    versionsFunktion(modul, "getVemoSharedLibProductversion", "11, 6, 2, 30320");
    versionsFunktion(modul, "getVemoSharedLibFileversion", "2010, 2, 16, 0");

    // Windows refuses DisableThreadLibraryCalls for a library with static thread-local storage;
    // the MinGW-w64 C runtime gives every DLL such a directory for its thread-exit callbacks.
    // Either the request took effect or it was refused for that reason, and nothing else.
    ULONG flags = 0;
    const bool gelesen = loaderFlags(modul, flags);
    pruefe(gelesen, "the loader knows the plug-in");
    if (gelesen && (flags & kKeineThreadAufrufe) != 0)
        pruefe(true, "the entry routine turned thread notifications off");
    else
        pruefe(gelesen && hatStatischenTls(modul),
               "thread notifications stay on only because Windows refuses to turn them off for a library "
               "with static thread-local storage");
    // The platform library keeps the C runtime's default entry routine: the flag means what it says.
    HMODULE plattform = ::GetModuleHandleA("vemo.dll");
    pruefe(plattform != nullptr && loaderFlags(plattform, flags) && (flags & kKeineThreadAufrufe) == 0,
           "vemo.dll, which does not turn them off, has the flag clear");

    const auto fabrik = reinterpret_cast<vemo_plugin_get_check_service_t>(
        reinterpret_cast<void*>(::GetProcAddress(modul, "vemo_plugin_get_check_service")));
    pruefe(fabrik != nullptr, "vemo_plugin_get_check_service is exported");
    if (fabrik == nullptr) return;
    void* dienst = fabrik();
    pruefe(dienst != nullptr && fabrik() == dienst, "the factory hands out one service object");
    pruefe(belegt(dienst), "the service object lives on the C runtime's heap");

    pruefe(::FreeLibrary(modul) != 0, "FreeLibrary unloads the plug-in");
    pruefe(::GetModuleHandleA("Tarvix.dll") == nullptr, "the plug-in is gone from the process");
    pruefe(!belegt(dienst), "the unload deleted the service object");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dll = argc > 1 ? argv[1] : neben("Tarvix.dll");
    ressource(dll);
    ladenUndEntladen(dll);
    std::printf("%s: %d check(s) failed\n", fehler == 0 ? "version resource and library load" : "FAILED", fehler);
    return fehler == 0 ? 0 : 1;
}
