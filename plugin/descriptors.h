// Descriptor classes shared by host and plug-in: the plug-in, its extensions, their conditions and
// dependencies, and the service base classes. Host and plug-in must share one layout for every
// object that passes between them, so both compile the members defined in descriptors.cpp; the
// heavier operations marked "host" are implemented by the platform.
#pragma once

#include <bitset>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "host/result_collector.h"
#include "host/tax_case.h"
#include "host/vemo_string.h"
#include "plugin/period_keys.h"

namespace vemo {

enum vemo_plugin_version_t : int32_t { VEMO_PLUGIN_VERSION_UNBEKANNT = 0, VEMO_PLUGIN_VERSION_1 = 1 };
enum vemo_plugin_status_t : int32_t { VEMO_PLUGIN_GELADEN = 0, VEMO_PLUGIN_INITIALISIERT = 1, VEMO_PLUGIN_FEHLER = 2 };
// vemo_plugin_get_types reports the value 1 to the host, so the numbers are part of the interface
// and must not be reassigned.
enum tag_erweiterung_typ : int32_t { ERWEITERUNG_UNBEKANNT = 0, ERWEITERUNG_VALIDIERUNGSSERVICE = 1 };
enum vemo_plugin_bedingung_typ_t : int32_t { BEDINGUNG_UNBEKANNT = 0, BEDINGUNG_FALL_VORHANDEN = 1 };
enum vemo_plugin_abhaengigkeit_typ_t : int32_t { ABHAENGIGKEIT_UNBEKANNT = 0 };
// Bit positions in flags_, not masks: ERWEITERUNG_FLAG_THREADSAFE = 1 names the second bit, which
// has the weight 2.
enum vemo_erweiterung_flag_t : int32_t { ERWEITERUNG_FLAG_CLEANUP = 0, ERWEITERUNG_FLAG_THREADSAFE = 1 };

class SharedLib;
class VemoErweiterung;

// Abstract base through which vemo_plugin_initialize receives the host's plug-in object. The order
// of the virtual functions and of the fields determines the object layout, so neither may be
// changed on one side alone.
class VemoPlugin {
public:
    VemoPlugin();  // host
    VemoPlugin(const VemoPlugin& other);
    VemoPlugin& operator=(const VemoPlugin& other);
    virtual ~VemoPlugin();
    virtual void notifyUse() = 0;
    virtual void release() = 0;
    virtual VemoString toString() const;  // host
    virtual bool initialize() = 0;

    vemo_plugin_version_t getVersion() const;
    SharedLib* getSharedLib() const;
    vemo_plugin_status_t getStatus() const;
    VemoString getProduktVersion() const;
    VemoString getFileVersion() const;
    bool isResident() const;
    VemoString getOnUnloadFuncName() const;
    VemoString getOnLoadFuncName() const;
    VemoString getName() const;

    void setProduktVersion(const VemoString& version);  // host
    void setFileVersion(const VemoString& version);     // host

protected:
    vemo_plugin_version_t version_;
    SharedLib* sharedLib_;
    vemo_plugin_status_t status_;
    VemoString produktVersion_;
    VemoString fileVersion_;
    bool resident_;
    int32_t hostWert1_;
    VemoString onUnloadFuncName_;
    VemoString onLoadFuncName_;
    VemoString name_;
    int32_t hostWert2_;
};

// The plug-in class that holds extensions. vemo_plugin_initialize finds it with dynamic_cast on
// the VemoPlugin pointer and adds its extension only if that succeeds; with another kind of
// plug-in object only the version texts are set.
class VemoPluginV1 : public VemoPlugin {
public:
    VemoPluginV1();  // host
    VemoPluginV1(const VemoPluginV1& other);
    VemoPluginV1& operator=(const VemoPluginV1& other);
    ~VemoPluginV1() override;
    void notifyUse() override;             // host
    void release() override;               // host
    VemoString toString() const override;  // host
    bool initialize() override;            // host

    const std::map<tag_erweiterung_typ, int32_t>& listeErweiterungenTypen() const;

    // host: stores a copy of the extension
    void addErweiterung(const VemoErweiterung& erweiterung);
    // host: the extensions registered so far, in order
    const std::vector<VemoErweiterung*>& getErweiterungen() const { return erweiterungen_; }

protected:
    std::map<tag_erweiterung_typ, int32_t> erweiterungenTypen_;
    std::vector<VemoErweiterung*> erweiterungen_;  // owned copies
    int32_t hostWert3_;
};

class Abhaengigkeit {
public:
    explicit Abhaengigkeit(vemo_plugin_abhaengigkeit_typ_t typ);
    Abhaengigkeit(const Abhaengigkeit& other);
    Abhaengigkeit& operator=(const Abhaengigkeit& other);
    bool operator==(const Abhaengigkeit& other) const;
    virtual ~Abhaengigkeit();
    vemo_plugin_abhaengigkeit_typ_t getTyp() const;

private:
    vemo_plugin_abhaengigkeit_typ_t typ_;
};

// A condition of an extension, told apart by its type code alone. vemo_plugin_initialize adds one
// with BEDINGUNG_FALL_VORHANDEN as a precondition.
class Bedingung {
public:
    explicit Bedingung(const vemo_plugin_bedingung_typ_t& typ);
    Bedingung(const Bedingung& other);
    Bedingung& operator=(const Bedingung& other);
    virtual ~Bedingung();
    vemo_plugin_bedingung_typ_t getTyp() const;

private:
    vemo_plugin_bedingung_typ_t typ_;
};

// Root of the extension classes. Its constructors are not public, so outside code can create
// objects only of a derived class, yet it can handle and delete an extension through this type.
class VemoErweiterung {
public:
    VemoErweiterung& operator=(const VemoErweiterung& other);
    virtual ~VemoErweiterung();

    tag_erweiterung_typ getTyp() const;
    VemoPlugin* getPlugin() const;
    const std::list<Abhaengigkeit>& getAbhaengigkeiten() const;
    bool hatAbhaengigkeit(vemo_plugin_abhaengigkeit_typ_t typ) const;
    // Flag numbers 0 to 4; any other raises std::out_of_range.
    bool istFlagGesetzt(vemo_erweiterung_flag_t flag) const;
    bool istThreadSafe() const;
    bool needsCleanup() const;

protected:
    explicit VemoErweiterung(tag_erweiterung_typ typ);
    VemoErweiterung(const VemoErweiterung& other);

    tag_erweiterung_typ typ_;
    // Null after construction with a type; a copy takes over the pointer of its source. The
    // extension does not own the plug-in and its destructor leaves it alone.
    VemoPlugin* plugin_;
    // Room for five flags, of which two have names above; istFlagGesetzt takes its upper limit
    // from the size of this bitset.
    std::bitset<5> flags_;
    std::list<Abhaengigkeit> abhaengigkeiten_;
    int32_t hostWert_;

private:
    // Private, so that a derived class cannot forget the type: its own constructors have to pass a
    // typ to the protected one.
    VemoErweiterung();
};

// Adds the name of the function that supplies the service object. vemo_plugin_initialize sets it
// to "vemo_plugin_get_check_service", which is an exported entry point, so the two names must be
// changed together.
class VemoServiceErweiterung : public VemoErweiterung {
public:
    VemoServiceErweiterung& operator=(const VemoServiceErweiterung& other);
    ~VemoServiceErweiterung() override;
    VemoString getServiceFactoryName() const;
    void setServiceFactoryName(const VemoString& name);  // host

protected:
    explicit VemoServiceErweiterung(tag_erweiterung_typ typ);  // host
    VemoServiceErweiterung(const VemoServiceErweiterung& other) = default;

    std::set<VemoString> hostSammlung_;
    VemoString serviceFactoryName_;
    int32_t hostWertService_;
};

// Adds the sub-case kinds and, for each kind in the map, its assessment periods. The plug-in
// registers one kind, 50, with one period for each year from kErstesJahr to kLetztesJahr.
class VemoUaVzServiceErweiterung : public VemoServiceErweiterung {
public:
    VemoUaVzServiceErweiterung& operator=(const VemoUaVzServiceErweiterung& other);
    virtual const std::set<Unterfallart>& getUnterfallArten() const;
    virtual const UnterfallartZeitraumMap& getVeranlagungszeitraumUnterfallartMap() const;
    // The period list of the kind, or null when the kind is not registered.
    virtual const VeranlagungszeitraumListe* getVeranlagungszeitraeumeFuerUnterfallArt(const Unterfallart& art) const;

protected:
    VemoUaVzServiceErweiterung(tag_erweiterung_typ typ, const UnterfallartZeitraumMap& map);  // host
    VemoUaVzServiceErweiterung(const VemoUaVzServiceErweiterung& other) = default;

    std::set<Unterfallart> unterfallArten_;
    UnterfallartZeitraumMap zeitraumMap_;
    int32_t hostWertUaVz_;
};

// The extension the plug-in registers. It is built from the map, then given its factory name and
// precondition, and only then handed to addErweiterung: the plug-in object stores a copy, which
// later changes to the original would not reach.
class VemoValidierungsServiceErweiterung : public VemoUaVzServiceErweiterung {
public:
    explicit VemoValidierungsServiceErweiterung(const UnterfallartZeitraumMap& map);  // host
    // The copy constructor is public from this class on; the base classes keep theirs protected,
    // which stops outside code from copying just the base part of an extension.
    VemoValidierungsServiceErweiterung(const VemoValidierungsServiceErweiterung& other) = default;
    VemoValidierungsServiceErweiterung& operator=(const VemoValidierungsServiceErweiterung& other);
    ~VemoValidierungsServiceErweiterung() override;  // host

    const std::list<Bedingung>& getVorbedingungen() const;
    const std::list<Bedingung>& getNachbedingungen() const;
    void addVorbedingung(const Bedingung& bedingung);  // host

protected:
    std::list<Bedingung> vorbedingungen_;
    std::list<Bedingung> nachbedingungen_;
    int32_t hostWertValidierung_;
};

namespace service {

class Service {
public:
    Service();
    Service(const Service& other);
    Service& operator=(const Service& other);
    virtual ~Service();

protected:
    bool aktiv_;
};

// A validation service: one check operation per tax case. It returns 0 when the case passed.
class ValidierungsService : public Service {
public:
    ValidierungsService();
    ValidierungsService(const ValidierungsService& other);
    ValidierungsService& operator=(const ValidierungsService& other);
    ~ValidierungsService() override;

    // Pure virtual, so the plug-in's service class must supply it. The case and the result come as
    // non-const references: a check can write to both, and there is no null to test for.
    virtual int validate(VemoSteuerFallBase& fall, const Unterfallart& unterfallart,
                         const Veranlagungszeitraum& zeitraum, PruefErgebnis& ergebnis, void* reserviert1,
                         void* reserviert2) = 0;

protected:
    std::list<VemoString> hostSammlung1_;
    std::list<VemoString> hostSammlung2_;
};

}  // namespace service
}  // namespace vemo
