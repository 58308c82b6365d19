// Filing reference (Ordnungsbegriff) of a case without tax number.
#pragma once

#include "host/tax_case.h"
#include "plugin/period_keys.h"

namespace tarvix {

class VemoOrdnungsBegriff {
public:
    virtual ~VemoOrdnungsBegriff() = default;
    virtual void ermittleOrdnungsBegriff(vemo::VemoSteuerFallBase& fall, const vemo::VemoString& textE,
                                         const vemo::Unterfallart& unterfallart,
                                         const vemo::Veranlagungszeitraum& zeitraum) = 0;
};

// Tax office digits, name abbreviation, two digits of field 3001201 and the case text; stored
// under "ZQINTERN.Ordnungsbegriff" in "zq.ini" and set as the case's tax number.
class VemoOrdnungsBegriffUst : public VemoOrdnungsBegriff {
public:
    ~VemoOrdnungsBegriffUst() override;
    void ermittleOrdnungsBegriff(vemo::VemoSteuerFallBase& fall, const vemo::VemoString& textE,
                                 const vemo::Unterfallart& unterfallart,
                                 const vemo::Veranlagungszeitraum& zeitraum) override;
};

}  // namespace tarvix
