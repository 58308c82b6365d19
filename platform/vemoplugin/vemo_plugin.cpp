// The host's side of the descriptor classes: plug-in object, extension construction and
// registration.
#include "plugin/descriptors.h"

namespace vemo {

VemoPlugin::VemoPlugin()
    : version_(VEMO_PLUGIN_VERSION_1),
      sharedLib_(nullptr),
      status_(VEMO_PLUGIN_GELADEN),
      resident_(false),
      hostWert1_(0),
      hostWert2_(0) {}

VemoString VemoPlugin::toString() const { return "VemoPlugin " + name_; }
void VemoPlugin::setProduktVersion(const VemoString& version) { produktVersion_ = version; }
void VemoPlugin::setFileVersion(const VemoString& version) { fileVersion_ = version; }

VemoPluginV1::VemoPluginV1() : hostWert3_(0) {}
void VemoPluginV1::notifyUse() {}
void VemoPluginV1::release() {}
VemoString VemoPluginV1::toString() const { return "VemoPluginV1 " + name_; }
// Only moves the status on from VEMO_PLUGIN_GELADEN, which the base constructor set; it does not
// look at the extensions and cannot report failure.
bool VemoPluginV1::initialize() {
    status_ = VEMO_PLUGIN_INITIALISIERT;
    return true;
}

void VemoPluginV1::addErweiterung(const VemoErweiterung& erweiterung) {
    // The copy keeps the extension's class: a validation-service extension stays one.
    if (const auto* v = dynamic_cast<const VemoValidierungsServiceErweiterung*>(&erweiterung)) {
        // The plug-in holds a heap copy as it is at this moment; the caller keeps its own object,
        // and later changes to that one do not reach the copy.
        auto* kopie = new VemoValidierungsServiceErweiterung(*v);
        erweiterungen_.push_back(kopie);
    } else {
        return;  // the host knows no other kind of extension
    }
    // Reached only after a copy was stored, so a refused extension is not counted either.
    ++erweiterungenTypen_[erweiterung.getTyp()];
}

VemoServiceErweiterung::VemoServiceErweiterung(tag_erweiterung_typ typ) : VemoErweiterung(typ), hostWertService_(0) {}
void VemoServiceErweiterung::setServiceFactoryName(const VemoString& name) { serviceFactoryName_ = name; }

VemoUaVzServiceErweiterung::VemoUaVzServiceErweiterung(tag_erweiterung_typ typ, const UnterfallartZeitraumMap& map)
    : VemoServiceErweiterung(typ), zeitraumMap_(map), hostWertUaVz_(0) {
    // The set of keys is taken from the map once, here; a later change to zeitraumMap_ would have
    // to update it too.
    for (const auto& eintrag : map) unterfallArten_.insert(eintrag.first);
}

// The type is fixed here rather than passed in, so that the type addErweiterung counts by agrees
// with the class it tests for.
VemoValidierungsServiceErweiterung::VemoValidierungsServiceErweiterung(const UnterfallartZeitraumMap& map)
    : VemoUaVzServiceErweiterung(ERWEITERUNG_VALIDIERUNGSSERVICE, map), hostWertValidierung_(0) {}
VemoValidierungsServiceErweiterung::~VemoValidierungsServiceErweiterung() = default;
// Conditions keep the order of the calls, duplicates included; add them before addErweiterung,
// which copies the list.
void VemoValidierungsServiceErweiterung::addVorbedingung(const Bedingung& bedingung) {
    vorbedingungen_.push_back(bedingung);
}

}  // namespace vemo
