#include "host/field_key.h"

#include "host/vemobasis.h"
#include "host/vemoutil.h"

namespace vemo {

FeldSchluessel::FeldSchluessel() : zusatzNummer_(0), index_(1), lfdNr_(1) {}
FeldSchluessel::FeldSchluessel(int zusatzNummer, const VemoString& feldkennung, int index, int lfdNr)
    : zusatzNummer_(zusatzNummer), feldkennung_(feldkennung), index_(index), lfdNr_(lfdNr) {}
FeldSchluessel::~FeldSchluessel() = default;

bool FeldSchluessel::equals(const FeldSchluessel& o) const {
    const int a = zusatzNummer_ == -1 ? 0 : zusatzNummer_;
    const int b = o.zusatzNummer_ == -1 ? 0 : o.zusatzNummer_;
    return lfdNr_ == o.lfdNr_ && index_ == o.index_ && feldkennung_ == o.feldkennung_ && a == b;
}

FeldSchluesselListe::FeldSchluesselListe() = default;
FeldSchluesselListe::FeldSchluesselListe(const VemoString& text) { parseFeldSchluesselListe(text, *this); }
FeldSchluesselListe::FeldSchluesselListe(const char* text) { parseFeldSchluesselListe(text, *this); }
FeldSchluesselListe::~FeldSchluesselListe() = default;

NummerText::NummerText() : nummer_(0) {}
NummerText::NummerText(long nummer) : nummer_(nummer), text_(long2String(nummer)) {}
NummerText::NummerText(const VemoString& text) : nummer_(0), text_(text) {}
NummerText::~NummerText() = default;

}  // namespace vemo
