// Sub-case kind and assessment period: building, parsing and comparing the two registration keys.
#include "plugin/period_keys.h"

#include "host/vemoutil.h"

namespace vemo {

Unterfallart::Unterfallart() : nummer_(0), text_("0") {}
Unterfallart::Unterfallart(int32_t nummer) : nummer_(nummer), text_(int2String(nummer)) {}
Unterfallart::Unterfallart(const VemoString& text)
    : nummer_(isNumeric(text) ? string2Int(text) : kNichtNumerisch), text_(text) {}
// A null pointer is turned into an empty text first; the constructor for texts then does the rest.
Unterfallart::Unterfallart(const char* text) : Unterfallart(VemoString(text != nullptr ? text : "")) {}
Unterfallart::Unterfallart(const Unterfallart& other) = default;
Unterfallart& Unterfallart::operator=(const Unterfallart& other) = default;

// Two numeric kinds compare by number, so 9 comes before 10 although "9" sorts after "10" as text.
// One non-numeric side is enough to compare the texts instead, without regard to case.
int Unterfallart::compare(const Unterfallart& other) const {
    if (nummer_ != kNichtNumerisch && other.nummer_ != kNichtNumerisch) {
        if (nummer_ < other.nummer_) return -1;
        return nummer_ > other.nummer_ ? 1 : 0;
    }
    const int r = tolower(text_).compare(tolower(other.text_));
    // Reduced to exactly -1, because operator< tests for that value and not for any negative one.
    if (r < 0) return -1;
    return r > 0 ? 1 : 0;
}

Veranlagungszeitraum::Veranlagungszeitraum()
    : reserviert_(0), typ_(kUnbestimmt), jahr_(0), monat_(0), tag_(0), quartal_(-1), ungueltig_(0) {}

Veranlagungszeitraum::Veranlagungszeitraum(long nummer, const VemoString& format)
    : reserviert_(0),
      typ_(kUnbestimmt),
      jahr_(0),
      monat_(0),
      tag_(0),
      quartal_(-1),
      text_(long2String(nummer)),
      ungueltig_(0) {
    // Only this local copy is brought to the length of the format; text_ keeps the number as it
    // was given.
    const VemoString gepolstert = formatNumeric(text_, static_cast<int>(format.size()));
    try {
        parse(gepolstert, format);
    } catch (const exception::InvalidFormatException&) {
        ungueltig_ = 1;  // the fields keep what parsing had set
    }
}

Veranlagungszeitraum::Veranlagungszeitraum(const Veranlagungszeitraum& o)
    : reserviert_(0),
      typ_(o.typ_),
      jahr_(o.jahr_),
      monat_(o.monat_),
      tag_(o.tag_),
      quartal_(o.quartal_),
      text_(o.text_),
      ungueltig_(o.ungueltig_) {}

Veranlagungszeitraum& Veranlagungszeitraum::operator=(const Veranlagungszeitraum& o) {
    // Reset rather than taken over, just as in the copy constructor.
    reserviert_ = 0;
    typ_ = o.typ_;
    jahr_ = o.jahr_;
    monat_ = o.monat_;
    tag_ = o.tag_;
    quartal_ = o.quartal_;
    text_ = o.text_;
    ungueltig_ = o.ungueltig_;
    return *this;
}

Veranlagungszeitraum::~Veranlagungszeitraum() = default;

namespace {
// value × 10 + digit in 32 bits; a format longer than nine digits per part wraps around instead of
// overflowing.
int32_t anhaengen(int32_t wert, int ziffer) {
    return static_cast<int32_t>(static_cast<uint32_t>(wert) * 10u + static_cast<uint32_t>(ziffer));
}
}  // namespace

// Reads number and format in step and relies on the zeros the constructor has set. The period type
// is decided only after the last digit, so after an exception typ_ is still kUnbestimmt.
void Veranlagungszeitraum::parse(const VemoString& zahl, const VemoString& format) {
    if (format.size() != zahl.size()) throw exception::InvalidFormatException("Ung\xFCltige String L\xE4nge");
    for (std::size_t i = 0; i < zahl.size(); ++i) {
        // Each place one decimal digit: exactly the characters that "%d" reads from a text of one
        // character.
        const char zeichen = zahl[i];
        if (zeichen < '0' || zeichen > '9') throw exception::InvalidFormatException("Zeitraum nicht numerisch.");
        const int ziffer = zeichen - '0';
        switch (format[i]) {
            // With "YYYY" and 2010, jahr_ grows through 2, 20 and 201 to 2010. Each part collects
            // its own digits, so the letters may stand in any order.
            case 'Y': jahr_ = anhaengen(jahr_, ziffer); break;
            case 'M':
            case 'Z': monat_ = anhaengen(monat_, ziffer); break;
            case 'T': tag_ = anhaengen(tag_, ziffer); break;
            default: throw exception::InvalidFormatException("Ung\xFCltige Formatangabe: " + format);
        }
    }
    // Quarter codes are month / 4 + 41 (months 1-3: 41, 4-7: 42, 8-11: 43, 12: 44); host and
    // plug-in must derive the same codes.
    if (tag_ != 0) {
        // A day decides before the month is looked at: month 3 with day 15 gives kMitTag and the
        // quarter code 3 / 4 + 41 = 41.
        typ_ = kMitTag;
        quartal_ = monat_ / 4 + 41;
    } else if (monat_ == 0 || monat_ == 19) {
        // quartal_ stays -1 here, and a month part of 19 remains in monat_.
        typ_ = kJahr;
    } else if (monat_ >= 41 && monat_ <= 44) {
        typ_ = kQuartal;
        // The month part already is the quarter code, so it is taken over without the division.
        quartal_ = monat_;
    } else {
        typ_ = kMonat;
        quartal_ = monat_ / 4 + 41;
    }
    // Completes short years, as from "YY": 98 and 99 become 1998 and 1999, while 10 becomes 2010
    // and 97 becomes 2097. A format without Y leaves 0, which becomes 2000.
    if (jahr_ / 1000 == 0) {
        if (jahr_ == 98 || jahr_ == 99)
            jahr_ += 1900;
        else
            jahr_ += 2000;
    }
}

}  // namespace vemo
