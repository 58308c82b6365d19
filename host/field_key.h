// Field keys, key lists and the two small records of a report.
#pragma once

#include <cstddef>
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

// Memory for the keys of a list. A check builds and drops one short list after the other, one
// for every report: the memory of a list dropped waits for the next list of the same thread
// instead of going back to the general allocator. The host's own functions hold and give back.
void* schluesselSpeicherHolen(std::size_t bytes);
void schluesselSpeicherAbgeben(void* speicher, std::size_t bytes) noexcept;

template <typename T>
class SchluesselSpeicher {
public:
    using value_type = T;
    SchluesselSpeicher() noexcept = default;
    template <typename U>
    SchluesselSpeicher(const SchluesselSpeicher<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(schluesselSpeicherHolen(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { schluesselSpeicherAbgeben(p, n * sizeof(T)); }
    friend bool operator==(const SchluesselSpeicher&, const SchluesselSpeicher&) noexcept { return true; }
    friend bool operator!=(const SchluesselSpeicher&, const SchluesselSpeicher&) noexcept { return false; }
};

// Ordered list of keys built from a text of Feldkennungen separated by ";".
class FeldSchluesselListe {
public:
    FeldSchluesselListe();
    explicit FeldSchluesselListe(const VemoString& text);
    explicit FeldSchluesselListe(const char* text);
    ~FeldSchluesselListe();

    using Schluessel = std::vector<FeldSchluessel, SchluesselSpeicher<FeldSchluessel>>;

    // Room for this many keys in all.
    void reserve(std::size_t anzahl) { schluessel_.reserve(anzahl); }
    void add(const FeldSchluessel& schluessel) { schluessel_.push_back(schluessel); }
    const Schluessel& getSchluessel() const { return schluessel_; }
    std::size_t size() const { return schluessel_.size(); }

private:
    Schluessel schluessel_;
};

// The rule record of a report: a number and its decimal text, or only a rule name such as
// "Neuaufnahme" (number 0).
class RegelInfo {
public:
    RegelInfo();
    explicit RegelInfo(long nummer);
    explicit RegelInfo(const VemoString& text);
    virtual ~RegelInfo();

    long getNummer() const { return nummer_; }
    const VemoString& getText() const { return text_; }
    void setNummer(long nummer) { nummer_ = nummer; }
    void setText(const VemoString& text) { text_ = text; }

private:
    long nummer_;
    VemoString text_;
};

// The error record of a report: the error number and its decimal text.
class FehlerInfo {
public:
    FehlerInfo();
    explicit FehlerInfo(long nummer);
    explicit FehlerInfo(const VemoString& text);
    virtual ~FehlerInfo();

    long getNummer() const { return nummer_; }
    const VemoString& getText() const { return text_; }
    void setNummer(long nummer) { nummer_ = nummer; }
    void setText(const VemoString& text) { text_ = text; }

private:
    long nummer_;
    VemoString text_;
};

}  // namespace vemo
