// Every rule table of the plug-in read as one list: a row per rule and error number, in the order
// in which a validation makes the checks. The rule catalogue and the test of the tables read the
// tables through it; the evaluators never do, so this needs nothing of the host.
#pragma once

#include <string>
#include <vector>

#include "caseaccess/header_check_table.h"
#include "caseaccess/rule_rows.h"
#include "rules/group_a/counterpart_table.h"
#include "rules/group_a/header_marker_table.h"
#include "rules/group_a/pair_table.h"
#include "rules/group_a/sum_table.h"
#include "rules/group_bc/bank_details_table.h"
#include "rules/group_bc/content_lists.h"
#include "rules/group_bc/group_b_table.h"
#include "rules/group_bc/group_c_table.h"

namespace tarvix {

// The groups as the catalogue names them, in the order of a validation.
inline constexpr const char* kGruppeVorsatz = "Vorsatz";
inline constexpr const char* kGruppeA = "A";
inline constexpr const char* kGruppeB = "B";
inline constexpr const char* kGruppeC = "C";
inline constexpr const char* kGruppeBankverbindung = "Bankverbindung";

// One row of a rule table with one error number, in a form common to every table.
struct RegelZeile {
    const char* gruppe;
    const char* tabelle;  // the table that holds the row, for messages about it
    const char* regel;    // "A23", "B1", "USt_IBAN_Formal", "Vorsatz_Kanal"
    int fehler;
    Jahre jahre;                      // as the row gives them: an open end stays open
    std::vector<std::string> felder;  // the fields the rule reads, in the order it reads them, each once
};

namespace regelzeilen {

class Sammler {
public:
    Sammler(std::vector<RegelZeile>& zeilen, const char* gruppe, const char* tabelle)
        : zeilen_(zeilen), gruppe_(gruppe), tabelle_(tabelle) {}

    // Starts the row; the fields follow with feld and felder.
    Sammler& zeile(const char* regel, int fehler, Jahre jahre) {
        zeilen_.push_back(RegelZeile{gruppe_, tabelle_, regel, fehler, jahre, {}});
        return *this;
    }
    Sammler& feld(const std::string& k) {
        auto& felder = zeilen_.back().felder;
        for (const auto& f : felder)
            if (f == k) return *this;
        felder.push_back(k);
        return *this;
    }
    Sammler& felder(Schluessel keys) {
        for (const char* k : keys) feld(k);
        return *this;
    }
    // A key list as the host builds it from text: "k1;k2;...".
    Sammler& felderAusText(const char* text) {
        const char* anfang = text;
        for (const char* p = text;; ++p) {
            if (*p == ';' || *p == '\0') {
                if (p > anfang) feld(std::string(anfang, p));
                if (*p == '\0') break;
                anfang = p + 1;
            }
        }
        return *this;
    }

private:
    std::vector<RegelZeile>& zeilen_;
    const char* gruppe_;
    const char* tabelle_;
};

// B1's keys: the stem followed by the line number in two digits.
inline std::string zeilenSchluessel(const char* stamm, int zeile) {
    std::string nummer = std::to_string(zeile);
    while (nummer.size() < static_cast<std::size_t>(gruppe_b::kZeilenBreite)) nummer.insert(0, "0");
    return stamm + nummer;
}

inline void sammleVorsatz(std::vector<RegelZeile>& z) {
    Sammler s(z, kGruppeVorsatz, "kVorsatzRegeln");
    for (const auto& r : vorsatz::kVorsatzRegeln) s.zeile(r.regel, r.fehler, r.jahre);
}

inline void sammleGruppeA(std::vector<RegelZeile>& z) {
    using namespace gruppe_a;
    {
        Sammler s(z, kGruppeA, "kKopfNummerRegeln");
        for (const auto& r : kKopfNummerRegeln) s.zeile(r.regel, r.fehler, r.jahre).feld(r.feld);
    }
    Sammler(z, kGruppeA, "kNeuaufnahme")
        .zeile(kNeuaufnahme.regel, kNeuaufnahme.fehler, kNeuaufnahme.jahre)
        .felderAusText(kNeuaufnahme.felder);
    {
        Sammler s(z, kGruppeA, "kKennzeichenRegeln");
        for (const auto& r : kKennzeichenRegeln) s.zeile(r.regel, r.fehler, r.jahre).feld(r.feld);
    }
    {
        Sammler s(z, kGruppeA, "kPflichtangabeRegeln");
        for (const auto& r : kPflichtangabeRegeln) s.zeile(r.regel, r.fehler, r.jahre).felder(r.felder);
    }
    Sammler(z, kGruppeA, "kAlternativen")
        .zeile(kAlternativen.regel, kAlternativen.fehler, kAlternativen.jahre)
        .felder(kAlternativen.felder);
    {
        Sammler s(z, kGruppeA, "kDatumVorZeitraumEnde");
        for (const auto& r : kDatumVorZeitraumEnde) s.zeile(r.regel, r.fehler, r.jahre).feld(r.zeitraum).feld(r.datum);
    }
    {
        Sammler s(z, kGruppeA, "kDatumOhneZeitraum");
        for (const auto& r : kDatumOhneZeitraum) s.zeile(r.regel, r.fehler, r.jahre).feld(r.zeitraum).feld(r.datum);
    }
    {
        Sammler s(z, kGruppeA, "kPaarRegeln");
        for (const auto& r : kPaarRegeln) s.zeile(r.regel, r.fehler, r.jahre).feld(r.p).feld(r.q);
    }
    {
        Sammler s(z, kGruppeA, "kKopiePflicht");
        for (const auto& r : kKopiePflicht) s.zeile(r.regel, r.fehler, r.jahre).feld(r.quelle).feld(r.kopie);
    }
    {
        Sammler s(z, kGruppeA, "kKopieGleich");
        for (const auto& r : kKopieGleich) s.zeile(r.regel, r.fehler, r.jahre).feld(r.quelle).feld(r.kopie);
    }
    {
        Sammler s(z, kGruppeA, "kQuellePflicht");
        for (const auto& r : kQuellePflicht) s.zeile(r.regel, r.fehler, r.jahre).feld(r.kopie).feld(r.quelle);
    }
    {
        Sammler s(z, kGruppeA, "kSummenRegeln");
        for (const auto& r : kSummenRegeln) s.zeile(r.regel, r.fehler, r.jahre).feld(r.summe).felder(r.teile);
    }
    {
        Sammler s(z, kGruppeA, "kBegleitRegeln");
        for (const auto& r : kBegleitRegeln) s.zeile(r.regel, r.fehler, r.jahre).felder(r.teile).feld(r.summe);
    }
}

// A content rule reads the exemption fields first, then its trigger fields, then its list.
inline void sammleInhaltsregel(Sammler& s, const inhalt::InhaltsRegel& r, Schluessel ausloeser) {
    s.zeile(r.regel, r.fehler, r.jahre).felder(inhalt::kBefreiungsFelder).felder(ausloeser).felder(r.liste);
}

inline void sammleGruppeB(std::vector<RegelZeile>& z) {
    using namespace gruppe_b;
    {
        Sammler s(z, kGruppeB, "kZeilenRegeln");
        for (const auto& r : kZeilenRegeln) {
            s.zeile(r.regel, r.fehler, r.jahre);
            for (const char* stamm : kZeilenStaemme) s.feld(zeilenSchluessel(stamm, r.zeile));
            s.feld(zeilenSchluessel(kZeilenBegleitStamm, r.zeile));
        }
    }
    {
        // A companion rule reads its listed fields first, a reverse companion rule its companion.
        Sammler s(z, kGruppeB, "kBegleitRegeln");
        for (const auto& r : kBegleitRegeln) {
            s.zeile(r.regel, r.fehler, r.jahre);
            if (r.art == Art::kBegleit)
                s.felder(r.liste()).feld(r.begleiter);
            else
                s.feld(r.begleiter).felder(r.liste());
        }
    }
    {
        Sammler s(z, kGruppeB, "kInhaltsRegeln");
        for (const auto& r : kInhaltsRegeln) sammleInhaltsregel(s, r, kAusloeser);
    }
}

inline void sammleGruppeC(std::vector<RegelZeile>& z) {
    Sammler s(z, kGruppeC, "kInhaltsRegeln");
    for (const auto& r : gruppe_c::kInhaltsRegeln) sammleInhaltsregel(s, r, gruppe_c::kAusloeser);
}

// The bank-details check runs as the last step of group C, in the years that group gives it.
inline void sammleBankverbindung(std::vector<RegelZeile>& z) {
    Sammler s(z, kGruppeBankverbindung, "kBankRegeln");
    for (const auto& r : bankverbindung::kBankRegeln)
        s.zeile(r.name, r.fehler, gruppe_c::kBankverbindungJahre).felder(r.gelesen);
}

}  // namespace regelzeilen

// Every row of every table: header check, groups A, B and C, then the bank-details check.
inline std::vector<RegelZeile> alleRegelZeilen() {
    std::vector<RegelZeile> z;
    regelzeilen::sammleVorsatz(z);
    regelzeilen::sammleGruppeA(z);
    regelzeilen::sammleGruppeB(z);
    regelzeilen::sammleGruppeC(z);
    regelzeilen::sammleBankverbindung(z);
    return z;
}

}  // namespace tarvix
