// Field keys, key lists and the two small records of a report.
#pragma once

#include <vector>

#include "host/vemo_string.h"

namespace vemo {

// One field key: additional number, Feldkennung, index, running number (in this order).
class FeldSchluessel {
public:
    FeldSchluessel();
    FeldSchluessel(int zusatzNummer, const VemoString& feldkennung, int index, int lfdNr);
    FeldSchluessel(const FeldSchluessel&) = default;
    FeldSchluessel& operator=(const FeldSchluessel&) = default;
    virtual ~FeldSchluessel();

    // Equal running numbers, indexes and Feldkennungen; additional numbers equal after -1 is read as 0.
    virtual bool equals(const FeldSchluessel& other) const;
    bool operator==(const FeldSchluessel& other) const { return equals(other); }

    int getZusatzNummer() const { return zusatzNummer_; }
    const VemoString& getFeldkennung() const { return feldkennung_; }
    int getIndex() const { return index_; }
    int getLfdNr() const { return lfdNr_; }

private:
    int zusatzNummer_;
    VemoString feldkennung_;
    int index_;
    int lfdNr_;
};

// Ordered list of keys built from a text of Feldkennungen separated by ";".
class FeldSchluesselListe {
public:
    FeldSchluesselListe();
    explicit FeldSchluesselListe(const VemoString& text);
    explicit FeldSchluesselListe(const char* text);
    ~FeldSchluesselListe();

    void add(const FeldSchluessel& schluessel) { schluessel_.push_back(schluessel); }
    const std::vector<FeldSchluessel>& getSchluessel() const { return schluessel_; }
    std::size_t size() const { return schluessel_.size(); }

private:
    std::vector<FeldSchluessel> schluessel_;
};

// A number with its text. Built from a number n, the text is n in decimal.
class NummerText {
public:
    NummerText();
    explicit NummerText(long nummer);
    explicit NummerText(const VemoString& text);
    virtual ~NummerText();

    long getNummer() const { return nummer_; }
    const VemoString& getText() const { return text_; }
    void setNummer(long nummer) { nummer_ = nummer; }
    void setText(const VemoString& text) { text_ = text; }

private:
    long nummer_;
    VemoString text_;
};

// The rule record of a report: a number, or only a rule name such as "Neuaufnahme".
class RegelInfo : public NummerText {
public:
    using NummerText::NummerText;
};

// The error record of a report: the error number and its decimal text.
class FehlerInfo : public NummerText {
public:
    using NummerText::NummerText;
};

}  // namespace vemo
