// Sub-case kind and assessment period: the two keys a validation service is registered for.
// Host and plug-in build and compare them identically, so both compile this one definition.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "host/vemo_string.h"

namespace vemo {

// Sub-case kind (Unterfallart): a numeric code and its text; -99 when the text is not numeric.
class Unterfallart {
public:
    static constexpr int32_t kNichtNumerisch = -99;

    Unterfallart();
    explicit Unterfallart(int32_t nummer);
    explicit Unterfallart(const VemoString& text);
    explicit Unterfallart(const char* text);
    Unterfallart(const Unterfallart& other);
    Unterfallart& operator=(const Unterfallart& other);

    // -1, 0 or 1: codes as signed numbers when both are numeric, else the lower-case texts.
    int compare(const Unterfallart& other) const;
    bool operator<(const Unterfallart& other) const { return compare(other) == -1; }
    bool operator==(const Unterfallart& other) const { return compare(other) == 0; }
    bool operator!=(const Unterfallart& other) const { return compare(other) != 0; }

    int32_t getNummer() const { return nummer_; }
    const VemoString& getText() const { return text_; }

private:
    int32_t nummer_;
    VemoString text_;
};

// Assessment period (Veranlagungszeitraum), built from a number and a format of the letters
// Y (year), M or Z (month, quarter), T (day).
class Veranlagungszeitraum {
public:
    enum Typ : int32_t { kUnbestimmt = -1, kJahr = 0, kMitTag = 1, kMonat = 2, kQuartal = 3 };

    Veranlagungszeitraum();
    Veranlagungszeitraum(long nummer, const VemoString& format);
    Veranlagungszeitraum(const Veranlagungszeitraum& other);
    Veranlagungszeitraum& operator=(const Veranlagungszeitraum& other);
    virtual ~Veranlagungszeitraum();

    int32_t getJahr() const { return jahr_; }
    int32_t getMonat() const { return monat_; }
    int32_t getTag() const { return tag_; }
    int32_t getZeitraumTyp() const { return typ_; }
    int32_t getQuartal() const { return quartal_; }
    const VemoString& getText() const { return text_; }
    bool isUngueltig() const { return ungueltig_ != 0; }

private:
    void parse(const VemoString& zahl, const VemoString& format);

    int32_t reserviert_;
    int32_t typ_;
    int32_t jahr_;
    int32_t monat_;
    int32_t tag_;
    int32_t quartal_;
    VemoString text_;
    int32_t ungueltig_;
};

using VeranlagungszeitraumListe = std::list<Veranlagungszeitraum>;
using UnterfallartZeitraumMap = std::map<Unterfallart, VeranlagungszeitraumListe>;

}  // namespace vemo
