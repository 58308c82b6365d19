// The plug-in's one service: the plausibility check of the annual VAT return.
#pragma once

#include "host/vemoutil.h"
#include "plugin/descriptors.h"

namespace tarvix {

class TarvixValidierungsService : public vemo::service::ValidierungsService {
public:
    TarvixValidierungsService();
    ~TarvixValidierungsService() override;

    // 0 when the case passed, 1 otherwise. The two last arguments are not used.
    int validate(vemo::VemoSteuerFallBase& fall, const vemo::Unterfallart& unterfallart,
                 const vemo::Veranlagungszeitraum& zeitraum, vemo::PruefErgebnis& ergebnis, void* reserviert1,
                 void* reserviert2) override;

private:
    vemo::Logger* logger_;  // may be null
};

}  // namespace tarvix
