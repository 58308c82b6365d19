// Every check starts from the C runtime's unseeded random sequence, the one std::srand(1) starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/check_run.h"

namespace {

std::vector<int> ziehe(int n) {
    std::vector<int> z;
    for (int i = 0; i < n; ++i) z.push_back(std::rand());
    return z;
}

TEST(Zufallsfolge, VonVornWieSrandEins) {
    std::srand(1);
    const std::vector<int> erwartet = ziehe(100);

    // Whatever was drawn or seeded before, and however often in a row.
    const struct {
        const char* name;
        int gezogen;
        unsigned saat;  // 0: no seeding in between
    } faelle[] = {
        {"NichtsGezogen", 0, 0}, {"EinigeGezogen", 7, 0}, {"VieleGezogen", 1000, 0},
        {"AndersGesaet", 3, 42}, {"NochmalNichts", 0, 0}, {"WiederGezogen", 31, 0},
    };
    for (const auto& f : faelle) {
        if (f.saat != 0) std::srand(f.saat);
        ziehe(f.gezogen);
        tarvix_core::zufallsfolgeVonVorn();
        EXPECT_EQ(ziehe(100), erwartet) << f.name;
    }

    // srand afterwards still works on the sequence in use.
    tarvix_core::zufallsfolgeVonVorn();
    std::srand(1);
    EXPECT_EQ(ziehe(100), erwartet);
    std::srand(42);
    const std::vector<int> zweiundvierzig = ziehe(20);
    tarvix_core::zufallsfolgeVonVorn();
    std::srand(42);
    EXPECT_EQ(ziehe(20), zweiundvierzig);
}

}  // namespace
