// IBANs for tests, their check digits computed here by MOD 97-10 (independently of the checker),
// so that no hand-typed IBAN is trusted.
#pragma once

#include <string>

namespace testhilfe {

// Remainder modulo 97 of the text with every letter read as the two digits 10 (A) to 35 (Z).
inline int rest97(const std::string& text) {
    int rest = 0;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            rest = (rest * 100 + (c - 'A' + 10)) % 97;
        else
            rest = (rest * 10 + (c - '0')) % 97;
    }
    return rest;
}

// The check digits that make country + check digits + BBAN a right IBAN (02 to 98).
inline int pruefziffer(const std::string& land, const std::string& bban) { return 98 - rest97(bban + land + "00"); }

inline std::string zweistellig(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

inline std::string iban(const std::string& land, const std::string& bban) {
    return land + zweistellig(pruefziffer(land, bban)) + bban;
}

// The same IBAN with other check digits in 02..98, which can never be right as well.
inline std::string falscheIban(const std::string& land, const std::string& bban) {
    const int richtig = pruefziffer(land, bban);
    return land + zweistellig(richtig == 98 ? 2 : richtig + 1) + bban;
}

}  // namespace testhilfe
