// The entry point of the fast case reader's module (libtarvix-reader.so beside the plug-in), which
// tarvix-check loads for a batch: the reader on simdjson, whose library and the shared C++
// run-time library it needs would otherwise be loaded by every single-case run.
#pragma once

#include "core/case_reader.h"

extern "C" {
// The module's fast reader (tarvix_core::leseFallTextSchnell).
typedef tarvix_core::SchnellerFallLeser (*tarvix_schneller_fall_leser_t)();
tarvix_core::SchnellerFallLeser tarvix_schneller_fall_leser();
}
