// The inputs that fuzzing found (fuzz/regressions/TARGET/), run through the same checks as in the
// fuzz programs: every promise must hold, without crash or sanitizer report.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>

#include "fuzz/fuzz_targets.h"
#include "robust_helpers.h"

namespace {

namespace fs = std::filesystem;

using Ziel = std::string (*)(tarvix_core::PluginHost&, vemo::IniKonfiguration&, const std::uint8_t*, std::size_t);

struct Zielordner {
    const char* name;
    Ziel ziel;
};

// Test names in the listing: the case name, not the bytes of the parameter.
void PrintTo(const Zielordner& p, std::ostream* os) { *os << p.name; }

class FuzzRegressionTest : public ::testing::TestWithParam<Zielordner> {
protected:
    void SetUp() override { vemo::service::UtilServiceFactory::setKonfigurationsService(&konfiguration_); }
    void TearDown() override { vemo::service::UtilServiceFactory::setKonfigurationsService(nullptr); }
    vemo::IniKonfiguration konfiguration_;
};

TEST_P(FuzzRegressionTest, JedesVersprechenGilt) {
    const fs::path ordner = fs::path(TARVIX_QUELLEN) / "fuzz" / "regressions" / GetParam().name;
    ASSERT_TRUE(fs::is_directory(ordner)) << ordner;
    tarvix_core::PluginHost host(TARVIX_PLUGIN_PFAD);
    std::size_t anzahl = 0;
    for (const auto& eintrag : fs::directory_iterator(ordner)) {
        if (!eintrag.is_regular_file() || eintrag.path().filename().string()[0] == '.') continue;
        const std::string daten = robust::liesDatei(eintrag.path().string());
        EXPECT_EQ(
            GetParam().ziel(host, konfiguration_, reinterpret_cast<const std::uint8_t*>(daten.data()), daten.size()),
            "")
            << eintrag.path().filename();
        ++anzahl;
    }
    EXPECT_GT(anzahl, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ziele, FuzzRegressionTest,
                         ::testing::Values(Zielordner{"case_reader", tarvix_fuzz::pruefeFallBytes},
                                           Zielordner{"validation", tarvix_fuzz::pruefeValidierung}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
