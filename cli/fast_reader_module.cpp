// The module of the fast case reader: the checking core's reader on simdjson, loaded by
// tarvix-check when a batch starts.
#include "cli/fast_reader_module.h"

extern "C" __attribute__((visibility("default"))) tarvix_core::SchnellerFallLeser tarvix_schneller_fall_leser() {
    return &tarvix_core::leseFallTextSchnell;
}
