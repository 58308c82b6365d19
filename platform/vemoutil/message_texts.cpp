#include "platform/vemoutil/message_texts.h"

#include <cstdlib>
#include <map>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include "platform/vemoutil/data_file.h"
#include "platform/vemoutil/program_file.h"

namespace vemo {

#ifndef VEMO_DATEN_ORDNER
#define VEMO_DATEN_ORDNER "data"
#endif
// Where an installation keeps the data, relative to the library's folder ("" when unknown), and
// relative to the program's folder for a program that carries the platform in itself.
#ifndef VEMO_DATEN_INSTALLIERT
#define VEMO_DATEN_INSTALLIERT ""
#endif
#ifndef VEMO_DATEN_INSTALLIERT_PROGRAMM
#define VEMO_DATEN_INSTALLIERT_PROGRAMM ""
#endif

namespace {
// The file that holds the platform, and where an installation keeps the data relative to its
// folder: the platform library, or on Linux the program tarvix-check, which carries the platform.
struct Heimat {
    VemoString pfad;  // "" when unknown
    const char* installiert;
};

#if defined(_WIN32)
const char kAnker = 0;                    // an address inside this library
const char* const kTrennzeichen = "\\/";  // Windows takes either between folders

// The full name of this library (vemo.dll), "" when Windows cannot say.
Heimat heimat() {
    HMODULE modul = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              &kAnker, &modul))
        return {VemoString(), VEMO_DATEN_INSTALLIERT};
    std::vector<char> puffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(modul, puffer.data(), static_cast<DWORD>(puffer.size()));
        if (n == 0) return {VemoString(), VEMO_DATEN_INSTALLIERT};
        if (n < puffer.size()) return {VemoString(puffer.data(), n), VEMO_DATEN_INSTALLIERT};
        puffer.resize(puffer.size() * 2);  // the name was cut off
    }
}
#else
const char* const kTrennzeichen = "/";

Heimat heimat() {
    // The loader's record of the object that holds this function, found by address; dladdr
    // gives the same name but also searches the library's whole symbol table for the nearest
    // symbol, a tenth of the data tables' start. The program's own record has an empty name.
    void* anker = reinterpret_cast<void*>(&datenOrdner);
    dl_find_object objekt{};
    if (::_dl_find_object(anker, &objekt) == 0 && objekt.dlfo_link_map != nullptr &&
        objekt.dlfo_link_map->l_name != nullptr) {
        if (*objekt.dlfo_link_map->l_name == '\0') return {programmDatei(), VEMO_DATEN_INSTALLIERT_PROGRAMM};
        return {objekt.dlfo_link_map->l_name, VEMO_DATEN_INSTALLIERT};
    }
    Dl_info info{};
    if (::dladdr(anker, &info) != 0 && info.dli_fname != nullptr) return {info.dli_fname, VEMO_DATEN_INSTALLIERT};
    return {VemoString(), VEMO_DATEN_INSTALLIERT};
}
#endif
}  // namespace

VemoString datenOrdner() {
    if (const char* e = std::getenv("VEMO_DATEN")) return e;
    // The build places the data folder beside the platform library and the program. The file
    // does not move while the process runs: its folder is looked for once (each table asks).
    static const VemoString gefunden = [] {
        const Heimat h = heimat();
        if (!h.pfad.empty()) {
            const auto p = h.pfad.find_last_of(kTrennzeichen);
            const VemoString ordner = p == VemoString::npos ? VemoString("./") : h.pfad.substr(0, p + 1);
            // A build folder has the data beside the file; an installation in its data folder.
            for (const VemoString& daten : {ordner + "data", ordner + h.installiert}) {
                if (daten == ordner) continue;
                if (datenDateiDa(daten + "/message-texts.tsv")) return daten;
            }
        }
        return VemoString(VEMO_DATEN_ORDNER);
    }();
    return gefunden;
}

namespace {
// The file is UTF-8; the host's texts are ISO 8859-1. Characters beyond it become "?".
VemoString nachLatin1(const VemoString& utf8) {
    VemoString aus;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            aus += static_cast<char>(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            aus += cp <= 0xFF ? static_cast<char>(cp) : '?';
            i += 2;
        } else {
            aus += '?';
            ++i;
            while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return aus;
}

std::map<long, VemoString> ladeTexte() {
    std::map<long, VemoString> texte;
    VemoString inhalt;
    liesDatenDatei(datenOrdner() + "/message-texts.tsv", inhalt);
    fuerJedeZeile(inhalt, [&texte](std::string_view z) {
        if (z.empty() || z[0] == '#') return;
        const VemoString zeile(z);
        const auto tab = zeile.find('\t');
        if (tab == VemoString::npos) return;
        char* ende = nullptr;
        const long nr = std::strtol(zeile.c_str(), &ende, 10);
        if (ende != zeile.c_str() + tab) return;
        texte[nr] = nachLatin1(zeile.substr(tab + 1));
    });
    return texte;
}
}  // namespace

const VemoString& meldungsText(long fehler) {
    static const std::map<long, VemoString> texte = ladeTexte();
    static const VemoString leer;
    const auto it = texte.find(fehler);
    return it == texte.end() ? leer : it->second;
}

void ladeDatendateien() {
    meldungsText(0);
    ladeFeldMetadaten();
    ladeSteuernummerFormate();
    ladeBankRegister();
}

}  // namespace vemo
