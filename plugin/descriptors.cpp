// The members of the descriptor classes that every plug-in carries: constructors, copies,
// assignments, destructors and accessors.
#include "plugin/descriptors.h"

#include <stdexcept>

namespace vemo {

// VemoPlugin
VemoPlugin::VemoPlugin(const VemoPlugin& o) = default;
// Memberwise copy: sharedLib_ is copied as a bare pointer, so afterwards both objects name the
// same library object.
VemoPlugin& VemoPlugin::operator=(const VemoPlugin& o) = default;
VemoPlugin::~VemoPlugin() = default;
vemo_plugin_version_t VemoPlugin::getVersion() const { return version_; }
SharedLib* VemoPlugin::getSharedLib() const { return sharedLib_; }
vemo_plugin_status_t VemoPlugin::getStatus() const { return status_; }
VemoString VemoPlugin::getProduktVersion() const { return produktVersion_; }
VemoString VemoPlugin::getFileVersion() const { return fileVersion_; }
bool VemoPlugin::isResident() const { return resident_; }
VemoString VemoPlugin::getOnUnloadFuncName() const { return onUnloadFuncName_; }
VemoString VemoPlugin::getOnLoadFuncName() const { return onLoadFuncName_; }
VemoString VemoPlugin::getName() const { return name_; }

// VemoPluginV1: the extensions it holds are its own copies.
VemoPluginV1::VemoPluginV1(const VemoPluginV1& o)
    : VemoPlugin(o), erweiterungenTypen_(o.erweiterungenTypen_), hostWert3_(o.hostWert3_) {
    // Copying the pointers instead would make both plug-ins delete the same extensions. The loop
    // hands over each extension in the order of the source.
    for (const VemoErweiterung* e : o.erweiterungen_) addErweiterung(*e);
}
VemoPluginV1& VemoPluginV1::operator=(const VemoPluginV1& o) {
    // Without this exit, self-assignment would delete the extensions below and clear the very list
    // that is then to be copied.
    if (this == &o) return *this;
    VemoPlugin::operator=(o);
    erweiterungenTypen_ = o.erweiterungenTypen_;
    // The vector holds plain pointers and clear() frees none of the objects, so they are deleted
    // first. Pointers obtained earlier through getErweiterungen() are dangling from here on.
    for (VemoErweiterung* e : erweiterungen_) delete e;
    erweiterungen_.clear();
    for (const VemoErweiterung* e : o.erweiterungen_) addErweiterung(*e);
    hostWert3_ = o.hostWert3_;
    return *this;
}
VemoPluginV1::~VemoPluginV1() {
    // Deleting through VemoErweiterung* works for derived extensions because its destructor is
    // virtual.
    for (VemoErweiterung* e : erweiterungen_) delete e;
}
// The reference leads to the plug-in's own map: it ends with the plug-in, and assigning to the
// plug-in changes what it shows.
const std::map<tag_erweiterung_typ, int32_t>& VemoPluginV1::listeErweiterungenTypen() const {
    return erweiterungenTypen_;
}

// Abhaengigkeit
Abhaengigkeit::Abhaengigkeit(vemo_plugin_abhaengigkeit_typ_t typ) : typ_(typ) {}
Abhaengigkeit::Abhaengigkeit(const Abhaengigkeit& o) = default;
Abhaengigkeit& Abhaengigkeit::operator=(const Abhaengigkeit& o) = default;
bool Abhaengigkeit::operator==(const Abhaengigkeit& o) const { return typ_ == o.typ_; }
Abhaengigkeit::~Abhaengigkeit() = default;
vemo_plugin_abhaengigkeit_typ_t Abhaengigkeit::getTyp() const { return typ_; }

// Bedingung
Bedingung::Bedingung(const vemo_plugin_bedingung_typ_t& typ) : typ_(typ) {}
Bedingung::Bedingung(const Bedingung& o) = default;
Bedingung& Bedingung::operator=(const Bedingung& o) = default;
Bedingung::~Bedingung() = default;
vemo_plugin_bedingung_typ_t Bedingung::getTyp() const { return typ_; }

// VemoErweiterung
VemoErweiterung::VemoErweiterung(tag_erweiterung_typ typ) : typ_(typ), plugin_(nullptr), hostWert_(0) {}
VemoErweiterung::VemoErweiterung() : typ_(ERWEITERUNG_UNBEKANNT), plugin_(nullptr), hostWert_(0) {}
VemoErweiterung::VemoErweiterung(const VemoErweiterung& o) = default;
VemoErweiterung& VemoErweiterung::operator=(const VemoErweiterung& o) = default;
VemoErweiterung::~VemoErweiterung() = default;
tag_erweiterung_typ VemoErweiterung::getTyp() const { return typ_; }
VemoPlugin* VemoErweiterung::getPlugin() const { return plugin_; }
const std::list<Abhaengigkeit>& VemoErweiterung::getAbhaengigkeiten() const { return abhaengigkeiten_; }
bool VemoErweiterung::hatAbhaengigkeit(vemo_plugin_abhaengigkeit_typ_t typ) const {
    for (const Abhaengigkeit& a : abhaengigkeiten_)
        if (a.getTyp() == typ) return true;
    return false;
}
bool VemoErweiterung::istFlagGesetzt(vemo_erweiterung_flag_t flag) const {
    // The enum can carry any 32-bit number, so both ends are checked before the cast: with five
    // flags, 4 is still accepted, while 5 and -1 throw.
    if (flag < 0 || static_cast<std::size_t>(flag) >= flags_.size())
        throw std::out_of_range("invalid bitset<N> position");
    return flags_.test(static_cast<std::size_t>(flag));
}
bool VemoErweiterung::istThreadSafe() const { return istFlagGesetzt(ERWEITERUNG_FLAG_THREADSAFE); }
bool VemoErweiterung::needsCleanup() const { return istFlagGesetzt(ERWEITERUNG_FLAG_CLEANUP); }

// VemoServiceErweiterung
VemoServiceErweiterung& VemoServiceErweiterung::operator=(const VemoServiceErweiterung& o) {
    // The base part is assigned first. Its operator= copes with self-assignment on its own, which
    // is why the call stands outside the check.
    VemoErweiterung::operator=(o);
    if (this != &o) {
        hostSammlung_ = o.hostSammlung_;
        serviceFactoryName_ = o.serviceFactoryName_;
    }
    hostWertService_ = o.hostWertService_;
    return *this;
}
VemoServiceErweiterung::~VemoServiceErweiterung() = default;
VemoString VemoServiceErweiterung::getServiceFactoryName() const { return serviceFactoryName_; }

// VemoUaVzServiceErweiterung
VemoUaVzServiceErweiterung& VemoUaVzServiceErweiterung::operator=(const VemoUaVzServiceErweiterung& o) {
    // Works up the chain: this call assigns the service part, which in turn assigns the
    // VemoErweiterung part. Without it the type, the flags and the factory name would keep their
    // old values.
    VemoServiceErweiterung::operator=(o);
    if (this != &o) {
        unterfallArten_ = o.unterfallArten_;
        zeitraumMap_ = o.zeitraumMap_;
    }
    hostWertUaVz_ = o.hostWertUaVz_;
    return *this;
}
const std::set<Unterfallart>& VemoUaVzServiceErweiterung::getUnterfallArten() const { return unterfallArten_; }
const UnterfallartZeitraumMap& VemoUaVzServiceErweiterung::getVeranlagungszeitraumUnterfallartMap() const {
    return zeitraumMap_;
}
const VeranlagungszeitraumListe* VemoUaVzServiceErweiterung::getVeranlagungszeitraeumeFuerUnterfallArt(
    const Unterfallart& art) const {
    // The map compares keys with Unterfallart::operator<, so two numeric kinds match by code even
    // if their texts differ. operator[] would insert an empty list for an unknown kind and cannot
    // be called on a const map.
    const auto it = zeitraumMap_.find(art);
    // The pointer leads into the map's own entry. It stays valid until that entry is removed or
    // the descriptor is assigned to or destroyed.
    return it == zeitraumMap_.end() ? nullptr : &it->second;
}

// VemoValidierungsServiceErweiterung
VemoValidierungsServiceErweiterung& VemoValidierungsServiceErweiterung::operator=(
    const VemoValidierungsServiceErweiterung& o) {
    VemoUaVzServiceErweiterung::operator=(o);
    if (this != &o) {
        // Both lists are replaced as a whole: conditions the target held before are gone, not
        // merged.
        vorbedingungen_ = o.vorbedingungen_;
        nachbedingungen_ = o.nachbedingungen_;
    }
    hostWertValidierung_ = o.hostWertValidierung_;
    return *this;
}
const std::list<Bedingung>& VemoValidierungsServiceErweiterung::getVorbedingungen() const { return vorbedingungen_; }
const std::list<Bedingung>& VemoValidierungsServiceErweiterung::getNachbedingungen() const { return nachbedingungen_; }

namespace service {

// aktiv_ starts as true; a copied or assigned service takes over the value of its source instead.
Service::Service() : aktiv_(true) {}
Service::Service(const Service& o) = default;
Service& Service::operator=(const Service& o) = default;
Service::~Service() = default;

ValidierungsService::ValidierungsService() = default;
ValidierungsService::ValidierungsService(const ValidierungsService& o) = default;
ValidierungsService& ValidierungsService::operator=(const ValidierungsService& o) = default;
ValidierungsService::~ValidierungsService() = default;

}  // namespace service
}  // namespace vemo
