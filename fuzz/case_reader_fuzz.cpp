// libFuzzer target: the case reader of tarvix-check, bytes to case, refused or checked.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarvix_fuzz::umgebung();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    tarvix_fuzz::Umgebung& u = tarvix_fuzz::umgebung();
    tarvix_fuzz::melde(tarvix_fuzz::pruefeFallBytes(*u.host, u.konfiguration, daten, groesse));
    return 0;
}
