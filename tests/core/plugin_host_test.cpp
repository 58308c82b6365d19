/*
 * Checks that the plug-in library loads, registers one extension and hands out a check service for
 * the registered Unterfallart and years. The first four tests share one PluginHost through host();
 * the last builds hosts of its own, whose constructor has to throw LadeFehler. A lookup outside
 * the registration throws NichtRegistriert, whose message is checked as well.
 */
#include <gtest/gtest.h>

#include "core/plugin_host.h"

namespace {

using tarvix_core::LadeFehler;
using tarvix_core::NichtRegistriert;
using tarvix_core::PluginHost;

// One plug-in per process, as the command line does it.
PluginHost& host() {
    // Built at the first call, so a failed load is thrown inside the calling test and not before
    // main.
    static PluginHost h(TARVIX_PLUGIN_PFAD);
    return h;
}

TEST(CliPluginHost, RegistrierungDesPlugins) {
    const auto& e = host().plugin().getErweiterungen();
    // Fatal, because front() on an empty list is undefined; the null check on v is fatal since v
    // is dereferenced next.
    ASSERT_EQ(e.size(), 1u);
    const auto* v = dynamic_cast<const vemo::VemoValidierungsServiceErweiterung*>(e.front());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getServiceFactoryName(), "vemo_plugin_get_check_service");
    EXPECT_EQ(host().plugin().getFileVersion(), "2010, 2, 16, 0");
}

TEST(CliPluginHost, DienstNurFuerRegistrierteArtUndJahre) {
    // Years 1998 to 2009 are accepted, both ends included. Two-digit years are widened first: 99
    // has to land inside that range and 97 outside it. The text "50" matches the number 50, but "
    // 50" with its blank does not.
    const struct {
        const char* name;
        vemo::Unterfallart art;
        long zeitraum;
        const char* format;
        bool registriert;
    } faelle[] = {
        {"ErstesJahr", vemo::Unterfallart(50), 1998, "YYYY", true},
        {"LetztesJahr", vemo::Unterfallart(50), 2009, "YYYY", true},
        {"JahrDavor", vemo::Unterfallart(50), 1997, "YYYY", false},
        {"JahrDanach", vemo::Unterfallart(50), 2010, "YYYY", false},
        {"ArtAlsText", vemo::Unterfallart("50"), 2005, "YYYY", true},
        {"KurzesJahr", vemo::Unterfallart(50), 7, "YYYY", true},
        {"Jahr99", vemo::Unterfallart(50), 99, "YYYY", true},
        {"Jahr97Wird2097", vemo::Unterfallart(50), 97, "YYYY", false},
        {"ZweistelligesFormat", vemo::Unterfallart(50), 3, "YY", true},
        {"UngueltigesFormat", vemo::Unterfallart(50), 2007, "YYXY", false},
        {"AndereArt", vemo::Unterfallart(51), 2007, "YYYY", false},
        {"TextArt", vemo::Unterfallart("Bilanz"), 2007, "YYYY", false},
        {"ArtMitLeerzeichen", vemo::Unterfallart(" 50"), 2007, "YYYY", false},
    };
    for (const auto& f : faelle) {
        const vemo::Veranlagungszeitraum z(f.zeitraum, f.format);
        if (f.registriert) {
            EXPECT_NO_THROW(host().dienstFuer(f.art, z)) << f.name;
        } else {
            EXPECT_THROW(host().dienstFuer(f.art, z), NichtRegistriert) << f.name;
        }
    }
}

TEST(CliPluginHost, MeldungNenntArtUndJahr) {
    try {
        // 2003 is a registered year, so the refusal rests on 51 alone.
        host().dienstFuer(vemo::Unterfallart(51), vemo::Veranlagungszeitraum(2003, "YYYY"));
        ADD_FAILURE() << "no refusal";
    } catch (const NichtRegistriert& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Unterfallart \"51\""), std::string::npos) << m;
        EXPECT_NE(m.find("2003"), std::string::npos) << m;
    }
}

TEST(CliPluginHost, ImmerDerselbeDienst) {
    auto* a = &host().dienstFuer(vemo::Unterfallart(50), vemo::Veranlagungszeitraum(1998, "YYYY"));
    auto* b = &host().dienstFuer(vemo::Unterfallart(50), vemo::Veranlagungszeitraum(2009, "YYYY"));
    EXPECT_EQ(a, b);
}

TEST(CliPluginHost, UnbrauchbareBibliothek) {
    const std::string ordner = std::string(TARVIX_PLUGIN_PFAD).substr(0, std::string(TARVIX_PLUGIN_PFAD).rfind('/'));
    // A missing file and a file that is no library are reported by their path. The vemo library
    // itself exists but is no plug-in, so there the message has to name the entry point
    // vemo_plugin_initialize.
    const struct {
        const char* name;
        std::string pfad;
        const char* meldungsteil;
    } faelle[] = {
        {"FehltGanz", ordner + "/gibt-es-nicht.so", "gibt-es-nicht.so"},
#ifdef _WIN32
        {"KeinPlugin", ordner + "/vemo.dll", "vemo_plugin_initialize"},
#else
        {"KeinPlugin", ordner + "/libvemo.so", "vemo_plugin_initialize"},
#endif
        {"KeineBibliothek", std::string(TARVIX_QUELLEN) + "/tests/run_cases.py", "run_cases.py"},
    };
    for (const auto& f : faelle) {
        try {
            PluginHost h(f.pfad);
            ADD_FAILURE() << f.name << ": loaded";
        } catch (const LadeFehler& e) {
            EXPECT_NE(std::string(e.what()).find(f.meldungsteil), std::string::npos) << f.name << ": " << e.what();
        }
    }
}

}  // namespace
