// The plug-in's validation service: its one validation call, bracketed by the method log.
#include "driver/validation_service.h"

#include "driver/check_driver.h"

namespace tarvix {

TarvixValidierungsService::TarvixValidierungsService()
    : logger_(vemo::Logger::getInstance("tarvix.TarvixValidierungsService")) {}

TarvixValidierungsService::~TarvixValidierungsService() = default;

int TarvixValidierungsService::validate(vemo::VemoSteuerFallBase& fall, const vemo::Unterfallart& unterfallart,
                                        const vemo::Veranlagungszeitraum& zeitraum, vemo::PruefErgebnis& ergebnis,
                                        void*, void*) {
    // The level is read once, so beginMethod and endMethod stay paired even if it changes during
    // the check; a null logger counts as debug off.
    const bool debug = logger_ != nullptr && logger_->isDebugEnabled();
    if (debug) logger_->beginMethod("VemoCheck.validate");
    // The check answers true for a passed case, but callers expect 0 for it, so the value is
    // turned round: true gives 0, false gives 1.
    const int ergebnisWert = pruefeSteuerFall(fall, unterfallart, zeitraum, ergebnis) ? 0 : 1;
    if (debug)
        logger_->endMethod(ergebnisWert == 0 ? "Tarvix.validate erfolgreich" : "Tarvix.validate nicht erfolgreich");
    return ergebnisWert;
}

}  // namespace tarvix
