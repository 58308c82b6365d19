// The plug-in's five entry points, exported with C linkage under undecorated names.
#pragma once

#include <vector>

#include "plugin/descriptors.h"

#if defined(_WIN32)
#define TARVIX_EXPORT extern "C" __declspec(dllexport)
#define TARVIX_CDECL __cdecl
#else
#define TARVIX_EXPORT extern "C" __attribute__((visibility("default")))
#define TARVIX_CDECL
#endif

// Registers the versions and the one validation-service extension; always true.
TARVIX_EXPORT bool TARVIX_CDECL vemo_plugin_initialize(vemo::VemoPlugin* plugin);
// Appends the extension type code 1.
TARVIX_EXPORT void TARVIX_CDECL vemo_plugin_get_types(std::vector<vemo::tag_erweiterung_typ>& typen);
// The one validation service of the process.
TARVIX_EXPORT vemo::service::ValidierungsService* TARVIX_CDECL vemo_plugin_get_check_service();
// "11, 6, 2, 30320" with its terminator (16 bytes).
TARVIX_EXPORT void TARVIX_CDECL getVemoSharedLibProductversion(char* puffer);
// "2010, 2, 16, 0" with its terminator (15 bytes).
TARVIX_EXPORT void TARVIX_CDECL getVemoSharedLibFileversion(char* puffer);

// Function types the host uses to look the entry points up.
using vemo_plugin_initialize_t = bool(TARVIX_CDECL*)(vemo::VemoPlugin*);
using vemo_plugin_get_types_t = void(TARVIX_CDECL*)(std::vector<vemo::tag_erweiterung_typ>&);
using vemo_plugin_get_check_service_t = vemo::service::ValidierungsService*(TARVIX_CDECL*)();
using vemo_shared_lib_version_t = void(TARVIX_CDECL*)(char*);
