/*
 * Exercises the plug-in's entry points, first linked into the test and then looked up in the
 * shared library, followed by the descriptor classes on their own. Initialisation fills a plug-in
 * object owned by the caller with version strings and one extension. That extension carries the
 * name of the service factory and a map from kinds of case to the periods supported for them. The
 * factory itself is called separately and hands back the same object each time.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstring>

#include "plugin/descriptors.h"
#include "plugin/plugin_exports.h"

namespace {

// Returns null when nothing is registered or the first extension has another type, so callers must
// assert on the result. The size check is an EXPECT because GoogleTest's ASSERT macros need a
// function returning void; the explicit test for empty then keeps front() off an empty list.
const vemo::VemoValidierungsServiceErweiterung* einzigeErweiterung(const vemo::VemoPluginV1& p) {
    EXPECT_EQ(p.getErweiterungen().size(), 1u);
    if (p.getErweiterungen().empty()) return nullptr;
    return dynamic_cast<const vemo::VemoValidierungsServiceErweiterung*>(p.getErweiterungen().front());
}

TEST(EinstiegTest, InitialisierungRegistriertEineErweiterung) {
    vemo::VemoPluginV1 plugin;
    EXPECT_TRUE(vemo_plugin_initialize(&plugin));
    EXPECT_EQ(plugin.getProduktVersion(), "11, 6, 2, 30320");
    EXPECT_EQ(plugin.getFileVersion(), "2010, 2, 16, 0");
    const auto* e = einzigeErweiterung(plugin);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getTyp(), vemo::ERWEITERUNG_VALIDIERUNGSSERVICE);
    // Must be spelled like the exported symbol, the same name the shared library test passes to
    // dlsym.
    EXPECT_EQ(e->getServiceFactoryName(), "vemo_plugin_get_check_service");
    ASSERT_EQ(e->getVorbedingungen().size(), 1u);
    EXPECT_EQ(e->getVorbedingungen().front().getTyp(), 1);
    EXPECT_TRUE(e->getNachbedingungen().empty());
    EXPECT_TRUE(e->getAbhaengigkeiten().empty());
    EXPECT_FALSE(e->istThreadSafe());
    EXPECT_FALSE(e->needsCleanup());

    const auto& map = e->getVeranlagungszeitraumUnterfallartMap();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first.getNummer(), 50);
    EXPECT_EQ(e->getUnterfallArten().size(), 1u);
    // Asks with the text form: it must find the entry whose number is 50, since both forms are
    // equal kinds.
    const vemo::VeranlagungszeitraumListe* liste =
        e->getVeranlagungszeitraeumeFuerUnterfallArt(vemo::Unterfallart("50"));
    ASSERT_NE(liste, nullptr);
    ASSERT_EQ(liste->size(), 12u);
    int jahr = 1998;
    // Requires ascending years without a gap: twelve entries starting at 1998 end at 2009.
    for (const auto& vz : *liste) {
        EXPECT_EQ(vz.getJahr(), jahr);
        EXPECT_EQ(vz.getText(), std::to_string(jahr));
        EXPECT_FALSE(vz.isUngueltig());
        ++jahr;
    }
    EXPECT_EQ(e->getVeranlagungszeitraeumeFuerUnterfallArt(vemo::Unterfallart(10)), nullptr);
    EXPECT_EQ(e->getVeranlagungszeitraeumeFuerUnterfallArt(vemo::Unterfallart("Bilanz")), nullptr);
}

// Initialising does not look for an earlier registration, so a host that wants one extension must
// call it once per plug-in object.
TEST(EinstiegTest, ZweimalInitialisiertRegistriertZweimal) {
    vemo::VemoPluginV1 plugin;
    vemo_plugin_initialize(&plugin);
    vemo_plugin_initialize(&plugin);
    EXPECT_EQ(plugin.getErweiterungen().size(), 2u);
    EXPECT_EQ(plugin.listeErweiterungenTypen().at(vemo::ERWEITERUNG_VALIDIERUNGSSERVICE), 2);
}

TEST(EinstiegTest, TypenWerdenAngehaengt) {
    // Starts with an entry in place to show that the call appends and does not clear the caller's
    // vector.
    std::vector<vemo::tag_erweiterung_typ> typen{vemo::ERWEITERUNG_UNBEKANNT};
    vemo_plugin_get_types(typen);
    vemo_plugin_get_types(typen);
    EXPECT_EQ(typen, (std::vector<vemo::tag_erweiterung_typ>{vemo::ERWEITERUNG_UNBEKANNT,
                                                             vemo::ERWEITERUNG_VALIDIERUNGSSERVICE,
                                                             vemo::ERWEITERUNG_VALIDIERUNGSSERVICE}));
}

TEST(EinstiegTest, DienstIstEinEinzigesObjekt) {
    auto* a = vemo_plugin_get_check_service();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, vemo_plugin_get_check_service());
}

TEST(EinstiegTest, VersionenSchreibenGenau16Und15Bytes) {
    char puffer[32];
    // The functions get no buffer size, so the fill shows how far they write. "11, 6, 2, 30320"
    // has 15 characters plus the terminator, which occupies index 15 and leaves index 16 a '#'.
    std::memset(puffer, '#', sizeof puffer);
    getVemoSharedLibProductversion(puffer);
    EXPECT_STREQ(puffer, "11, 6, 2, 30320");
    EXPECT_EQ(puffer[16], '#');
    // Filled again because the first string left its terminator at index 15, the very byte checked
    // after the second, shorter string (14 characters plus terminator).
    std::memset(puffer, '#', sizeof puffer);
    getVemoSharedLibFileversion(puffer);
    EXPECT_STREQ(puffer, "2010, 2, 16, 0");
    EXPECT_EQ(puffer[15], '#');
}

// The shared plug-in: loaded by path as the host loads it, the same answers through its exports.
TEST(EinstiegTest, GeteiltePluginBibliothek) {
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the library's symbols out of global lookup.
    void* lib = ::dlopen(TARVIX_PLUGIN_PFAD, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto init = reinterpret_cast<vemo_plugin_initialize_t>(::dlsym(lib, "vemo_plugin_initialize"));
    auto fabrik = reinterpret_cast<vemo_plugin_get_check_service_t>(::dlsym(lib, "vemo_plugin_get_check_service"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(fabrik, nullptr);
    vemo::VemoPluginV1 plugin;
    EXPECT_TRUE(init(&plugin));
    EXPECT_EQ(plugin.getErweiterungen().size(), 1u);
    EXPECT_NE(fabrik(), nullptr);
    EXPECT_EQ(fabrik(), fabrik());
    // The internal check function must not be exported. The string is its mangled name including
    // the parameter types, so it has to follow any change of signature: an outdated name is not
    // found either.
    EXPECT_EQ(::dlsym(lib,
                      "_ZN6tarvix12pruefeSteuerFallERN4vemo18VemoSteuerFallBaseERKNS0_12UnterfallartERKNS0_"
                      "20VeranlagungszeitraumERNS0_13PruefErgebnisE"),
              nullptr);
    ::dlclose(lib);
}

// Opens the inherited flags and dependencies to the tests, which set them directly.
class TestErweiterung : public vemo::VemoErweiterung {
public:
    TestErweiterung() : VemoErweiterung(vemo::ERWEITERUNG_VALIDIERUNGSSERVICE) {}
    void setze(int bit) { flags_.set(static_cast<std::size_t>(bit)); }
    void abhaengig(vemo::vemo_plugin_abhaengigkeit_typ_t t) { abhaengigkeiten_.emplace_back(t); }
};

TEST(DeskriptorTest, FlagsUndAbhaengigkeiten) {
    TestErweiterung e;
    EXPECT_FALSE(e.istThreadSafe());
    EXPECT_FALSE(e.needsCleanup());
    EXPECT_EQ(e.getPlugin(), nullptr);
    e.setze(4);
    EXPECT_TRUE(e.istFlagGesetzt(static_cast<vemo::vemo_erweiterung_flag_t>(4)));
    // Position 4 is accepted and 5 refused, so valid flags run from 0 to 4.
    EXPECT_THROW(e.istFlagGesetzt(static_cast<vemo::vemo_erweiterung_flag_t>(5)), std::out_of_range);
    e.setze(1);
    EXPECT_TRUE(e.istThreadSafe());
    EXPECT_FALSE(e.hatAbhaengigkeit(static_cast<vemo::vemo_plugin_abhaengigkeit_typ_t>(3)));
    e.abhaengig(static_cast<vemo::vemo_plugin_abhaengigkeit_typ_t>(3));
    EXPECT_TRUE(e.hatAbhaengigkeit(static_cast<vemo::vemo_plugin_abhaengigkeit_typ_t>(3)));
    TestErweiterung kopie;
    kopie = e;
    EXPECT_TRUE(kopie.istThreadSafe());
    EXPECT_EQ(kopie.getAbhaengigkeiten().size(), 1u);
    // Written out instead of EXPECT_THROW because the message text is compared too; FAIL is
    // reached only if nothing was thrown.
    try {
        e.istFlagGesetzt(static_cast<vemo::vemo_erweiterung_flag_t>(7));
        FAIL();
    } catch (const std::out_of_range& ex) {
        EXPECT_STREQ(ex.what(), "invalid bitset<N> position");
    }
}

TEST(DeskriptorTest, ZuweisungKopiertSammlungen) {
    vemo::UnterfallartZeitraumMap map;
    map[vemo::Unterfallart(50)].push_back(vemo::Veranlagungszeitraum(2007, "YYYY"));
    vemo::VemoValidierungsServiceErweiterung a(map);
    a.setServiceFactoryName("fabrik");
    a.addVorbedingung(vemo::Bedingung(vemo::BEDINGUNG_FALL_VORHANDEN));
    // The outer braces matter: with round brackets this line would declare a function instead of
    // an object.
    vemo::VemoValidierungsServiceErweiterung b{vemo::UnterfallartZeitraumMap()};
    b = a;
    EXPECT_EQ(b.getServiceFactoryName(), "fabrik");
    EXPECT_EQ(b.getVorbedingungen().size(), 1u);
    ASSERT_NE(b.getVeranlagungszeitraeumeFuerUnterfallArt(vemo::Unterfallart("50")), nullptr);
    // Self-assignment must keep the contents; an operator that cleared its map before copying
    // would lose the one entry.
    b = b;
    EXPECT_EQ(b.getUnterfallArten().size(), 1u);
    EXPECT_EQ(vemo::Abhaengigkeit(static_cast<vemo::vemo_plugin_abhaengigkeit_typ_t>(2)),
              vemo::Abhaengigkeit(static_cast<vemo::vemo_plugin_abhaengigkeit_typ_t>(2)));
}

}  // namespace
