// libFuzzer target: a whole validation with arbitrary field keys, values and header texts.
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
    tarvix_fuzz::melde(tarvix_fuzz::pruefeValidierung(*u.host, u.konfiguration, daten, groesse));
    return 0;
}
