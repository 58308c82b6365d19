// The run-time class test that remembers the last class converted: objects of other classes, in
// any order, convert exactly as dynamic_cast converts them.
#include <gtest/gtest.h>

#include <typeinfo>

#include "caseaccess/class_test.h"

namespace {

struct Basis {
    virtual ~Basis() = default;
};
struct Ziel : Basis {
    int wert = 1;
};
struct Abgeleitet : Ziel {
    int mehr = 2;
};
struct Fremd : Basis {};
// A second base before the one converted from, so that the base sits at an offset.
struct Vorn {
    virtual ~Vorn() = default;
    long platz = 0;
};
struct Versetzt : Vorn, Ziel {};

TEST(KlassentestTest, JedeFolgeVonKlassenWieDynamicCast) {
    Ziel ziel;
    Abgeleitet abgeleitet;
    Fremd fremd;
    Versetzt versetzt;
    Basis* const objekte[] = {&ziel,  &ziel,     &fremd,      &abgeleitet, &abgeleitet, &ziel, &versetzt,
                              &fremd, &versetzt, &abgeleitet, &fremd,      &fremd,      &ziel};
    for (Basis* o : objekte) {
        EXPECT_EQ(tarvix::zeigerAlsKlasse<Ziel>(o), dynamic_cast<Ziel*>(o)) << typeid(*o).name();
        Ziel* erwartet = dynamic_cast<Ziel*>(o);
        if (erwartet != nullptr)
            EXPECT_EQ(&tarvix::alsKlasse<Ziel>(*o), erwartet) << typeid(*o).name();
        else
            EXPECT_THROW(tarvix::alsKlasse<Ziel>(*o), std::bad_cast) << typeid(*o).name();
    }
    EXPECT_EQ(tarvix::zeigerAlsKlasse<Ziel>(static_cast<Basis*>(nullptr)), nullptr);
}

}  // namespace
