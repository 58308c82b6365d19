// The HTML report of one checked case and the page pieces shared with the batch report.
#include "core/report_html.h"

#include "core/text_report.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "core/rule_catalogue.h"
#include "core/text_encoding.h"
#include "platform/vemoutil/message_texts.h"

namespace tarvix_core {

namespace {

// Takes Latin-1 text as the case holds it. Converting comes first and escaping second, since
// htmlText expects UTF-8. Text that is UTF-8 already must go to htmlText directly: a second
// conversion would turn the two bytes of an "ü" into four.
std::string t(const std::string& latin1) { return htmlText(latin1NachUtf8(latin1)); }

// Screen and A4 print in one sheet. Long values wrap anywhere, so a field of 3,000 characters does
// not push the table off the page.
const char* const kStil = R"(
@page { size: A4; margin: 15mm 12mm; }
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 10pt; color: #111; margin: 1.5em; max-width: 60em; }
h1 { font-size: 15pt; margin: 0 0 .4em 0; }
h2 { font-size: 12pt; margin: 1.4em 0 .4em 0; border-bottom: 1px solid #999; }
h3 { font-size: 10.5pt; margin: 1em 0 .3em 0; }
table { border-collapse: collapse; width: 100%; margin: .3em 0 .8em 0; }
th, td { border: 1px solid #bbb; padding: 2px 5px; text-align: left; vertical-align: top; overflow-wrap: anywhere; }
th { background: #eee; }
td.zahl, th.zahl { text-align: right; white-space: nowrap; }
.urteil { font-size: 13pt; font-weight: bold; padding: .5em .8em; border: 2px solid; margin: .6em 0 1em 0; }
.fehlerfrei { color: #145214; border-color: #2a8a2a; background: #eef8ee; }
.fehlerhaft { color: #8a1414; border-color: #b02a2a; background: #fbeeee; }
.unbrauchbar { color: #6b4a00; border-color: #a07000; background: #fff6e0; }
tr.umgeschrieben td { background: #fff6d6; }
tr:target td { outline: 2px solid #2a5db0; }
.hinweis { color: #444; font-style: italic; }
footer { margin-top: 2em; border-top: 1px solid #999; padding-top: .4em; font-size: 8.5pt; color: #333; }
th.sortierbar { cursor: pointer; }
section.fall { border-left: 4px solid #b02a2a; padding-left: .6em; margin: .8em 0; }
section.fall-unbrauchbar { border-left-color: #a07000; }
table.kopf th { width: 35%; }
table.felder th, table.felder td:first-child, table.felder td:last-child { white-space: nowrap; overflow-wrap: normal; }
table.felder td:nth-child(2), table.felder td:nth-child(3) { width: 42%; }
@media print {
  body { margin: 0; max-width: none; font-size: 9pt; }
  a { color: inherit; text-decoration: none; }
  tr, .urteil { page-break-inside: avoid; }
  h2, h3 { page-break-after: avoid; }
  th.sortierbar { cursor: auto; }
}
)";

// One row of the header table. Both strings are finished HTML when they get here, not plain text.
struct Zeile {
    std::string name, wert;
};

// Nothing is escaped here, because wert may carry markup of its own, such as the <br> between the
// supplier's lines or the span from zeitpunktText. Whoever fills a Zeile with text from a case
// must escape it first.
void tabelle(std::string& aus, const std::vector<Zeile>& zeilen) {
    aus += "<table class=\"kopf\">\n";
    for (const Zeile& z : zeilen) aus += "<tr><th>" + z.name + "</th><td>" + z.wert + "</td></tr>\n";
    aus += "</table>\n";
}

// An absent time gives a marked-up "keiner", so the result goes into the page as it is; escaping
// it again would show the tags as text.
std::string zeitpunktText(const std::optional<vemo::Zeitpunkt>& z) {
    if (!z) return "<span class=\"hinweis\">keiner</span>";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", z->jahr, z->monat, z->tag, z->stunde, z->minute,
                  z->sekunde);
    return text;
}

std::string meldungenWort(std::size_t n) { return std::to_string(n) + (n == 1 ? " Meldung" : " Meldungen"); }

}  // namespace

// Looks for the rules in three steps: catalogue entries for this error number that cover the year,
// then entries for the number in whatever year, then the rule the report itself carried. The
// result is plain text, with several rules joined by ", ", and callers escape it for HTML or XML.
std::string regelKennung(long fehler, const std::string& jahr, const std::string& regelDerMeldung) {
    // Built once, on the first call, and kept for the life of the process. A multimap is needed
    // because one error number may have several entries; entries with an equal number keep their
    // catalogue order, which is the order the rules are listed in.
    static const std::multimap<long, KatalogEintrag> katalog = [] {
        std::multimap<long, KatalogEintrag> k;
        for (KatalogEintrag& e : regelKatalog()) k.emplace(e.fehler, std::move(e));
        return k;
    }();
    int j = 0;
    // Only one to four digits reach std::stoi, so it cannot throw. For an empty or odd year j
    // stays 0, which no entry starting in a later year covers, and the search falls through to the
    // entries of all years.
    if (!jahr.empty() && jahr.size() <= 4 && jahr.find_first_not_of("0123456789") == std::string::npos)
        j = std::stoi(jahr);
    const auto bereich = katalog.equal_range(fehler);
    // Joins the rules of one error number, each named once. If the number has rule R1 for 2019 to
    // 2020 and again for 2021 to 2022, the pass over all years still gives "R1" and not "R1, R1".
    const auto sammle = [&](bool nurDasJahr) {
        std::string regeln;
        std::set<std::string> gesehen;
        for (auto it = bereich.first; it != bereich.second; ++it) {
            const KatalogEintrag& e = it->second;
            if (nurDasJahr && (j < e.vonJahr || j > e.bisJahr)) continue;
            if (gesehen.insert(e.regel).second) regeln += (regeln.empty() ? "" : ", ") + e.regel;
        }
        return regeln;
    };
    std::string regeln = sammle(true);
    if (regeln.empty()) regeln = sammle(false);
    return regeln.empty() ? regelDerMeldung : regeln;
}

// Writes UTC, so reports from machines in different time zones can be compared. The form is fixed:
// the JUnit report cuts the first 19 characters out of this text for its timestamp.
std::string jetztText() {
    const std::time_t jetzt = std::time(nullptr);
    std::tm zeit{};
#if defined(_WIN32)
    // The Windows function takes the target first and the time second, the POSIX one the other way
    // round. Both fill the caller's own struct instead of a buffer shared by the whole process.
    gmtime_s(&zeit, &jetzt);
#else
    gmtime_r(&jetzt, &zeit);
#endif
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &zeit);
    return text;
}

// The plug-in's version texts are Latin-1 and are converted here; path and program text are taken
// over unchanged. The time is that of this call, so it has to be made when the run begins for
// zeitpunkt to mean the start.
Herkunft herkunftVon(const PluginHost& host, const std::string& pluginPfad, const std::string& programm) {
    Herkunft h;
    h.programm = programm;
    h.pluginDatei = pluginPfad;
    h.dateiVersion = latin1NachUtf8(host.plugin().getFileVersion());
    h.produktVersion = latin1NachUtf8(host.plugin().getProduktVersion());
    h.zeitpunkt = jetztText();
    return h;
}

// Works byte by byte, which is enough for UTF-8: the bytes of a multi-byte character are all 0x80
// or above and pass through untouched. One pass means the "&" of an entity just written is not
// escaped again. A carriage return counts as a control character here and becomes U+FFFD.
std::string htmlText(const std::string& utf8) {
    std::string aus;
    aus.reserve(utf8.size() + 16);
    for (const char z : utf8) {
        const unsigned char c = static_cast<unsigned char>(z);
        switch (z) {
            case '&': aus += "&amp;"; break;
            case '<': aus += "&lt;"; break;
            case '>': aus += "&gt;"; break;
            case '"': aus += "&quot;"; break;
            case '\'': aus += "&#39;"; break;
            default:
                if ((c < 0x20 && z != '\t' && z != '\n') || c == 0x7F)
                    aus += "&#xFFFD;";
                else
                    aus += z;
        }
    }
    return aus;
}

// Different keys get different ids: '-' comes only from '/', and '_' only opens a two-digit hex
// code, so a real '-' in a key becomes "_2D" and a real '_' becomes "_5F". The key "Ab/1/2" gives
// "feld-Ab-1-2". Links and table rows both use this function and meet only while they pass it the
// same key text.
std::string feldAnker(const std::string& schluessel) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string aus = "feld-";
    for (const char z : schluessel) {
        const unsigned char c = static_cast<unsigned char>(z);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            aus += z;
        } else if (z == '/') {
            aus += '-';
        } else {
            aus += '_';
            aus += kHex[c >> 4];
            aus += kHex[c & 0xF];
        }
    }
    return aus;
}

// Escapes the title itself, so callers pass plain UTF-8. The <html> and <body> opened here are
// closed by htmlFuss, which therefore has to be the last piece of each page.
std::string htmlKopf(const std::string& titel) {
    return "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + htmlText(titel) +
           "</title>\n<style>" + kStil + "</style>\n</head>\n<body>\n";
}

std::string htmlFuss(const Herkunft& h, const std::string& unterfallart, const std::string& jahr) {
    std::string aus = "<footer>\n<p>Geprüft mit " + htmlText(h.programm) + "; Plug-in " + htmlText(h.pluginDatei) +
                      " (Dateiversion " + htmlText(h.dateiVersion) + ", Produktversion " + htmlText(h.produktVersion) +
                      ")";
    if (!unterfallart.empty()) aus += "; Unterfallart " + htmlText(unterfallart);
    if (!jahr.empty()) aus += ", Zeitraum " + htmlText(jahr);
    aus += "; Prüfung vom " + htmlText(h.zeitpunkt) + ".</p>\n</footer>\n</body>\n</html>\n";
    return aus;
}

// Builds the page in memory from two states of the case: eingabe gives the values before the
// check, e.fall those after it. The field table is assembled before the reports are written,
// because the reports link into its rows.
std::string htmlBericht(const FallErgebnis& e, const Falldaten& eingabe, const Herkunft& h) {
    const auto& meldungen = e.meldungen.getMeldungen();
    const std::string art = latin1NachUtf8(eingabe.unterfallart.getText());
    const std::string jahr = latin1NachUtf8(eingabe.zeitraum.getText());
    std::string aus = htmlKopf("Plausibilitätsprüfung USt2A " + jahr);
    aus += "<h1>Plausibilitätsprüfung der Umsatzsteuer-Jahreserklärung (USt2A)</h1>\n";
    // Only the result 0 counts as free of errors. Reports may exist even then, so their number is
    // added when there are some: result 0 with two reports reads "Ergebnis: fehlerfrei (2
    // Meldungen)".
    if (e.ergebnis == 0)
        aus += "<div class=\"urteil fehlerfrei\" id=\"ergebnis\">Ergebnis: fehlerfrei" +
               (meldungen.empty() ? std::string() : " (" + meldungenWort(meldungen.size()) + ")") + "</div>\n";
    else
        aus += "<div class=\"urteil fehlerhaft\" id=\"ergebnis\">Ergebnis: fehlerhaft (" +
               meldungenWort(meldungen.size()) + ")</div>\n";

    // The header values as the case gave them.
    const vemo::Kopfdaten& k = eingabe.kopf;
    aus += "<h2>Kopfdaten</h2>\n";
    std::string vordrucke;
    for (const auto& v : eingabe.vordrucke) vordrucke += (vordrucke.empty() ? "" : ", ") + t(v);
    std::string lieferant;
    // Empty supplier entries are skipped, so they leave no blank lines in the cell.
    for (const auto& d : k.datenLieferant)
        if (!d.empty()) lieferant += (lieferant.empty() ? "" : "<br>") + t(d);
    // art and jahr were converted to UTF-8 above and need escaping only; the other texts are still
    // Latin-1 and go through t. vordrucke and lieferant were escaped piece by piece while being
    // joined.
    tabelle(aus, {{"Unterfallart", htmlText(art)},
                  {"Zeitraum", htmlText(jahr)},
                  {"Kennungsart", t(k.kennungsArt)},
                  {"Steuernummer", t(eingabe.steuernummer)},
                  {"Identifikationsnummer 1", t(eingabe.idNr1)},
                  {"Identifikationsnummer 2", t(eingabe.idNr2)},
                  {"Finanzamt (Bufa-Nummer)", std::to_string(k.bufaNummer)},
                  {"Kopfnummer", t(k.kopfNummer)},
                  {"Kanal", t(k.kanal)},
                  {"Zusatzcode", t(k.zusatzCode)},
                  {"Prüfkontext", t(k.idPruefKontext)},
                  {"Kopftext A", t(k.kopfTextA)},
                  {"Kopftext B", t(k.kopfTextB)},
                  {"Kopftext C", t(k.kopfTextC)},
                  {"Kopftext D", t(k.kopfTextD)},
                  {"Kopftext E", t(k.kopfTextE)},
                  {"Langtext", t(k.langText)},
                  {"Datenlieferant", lieferant},
                  {"Zeitpunkt A", zeitpunktText(k.zeitpunktA)},
                  {"Zeitpunkt B", zeitpunktText(k.zeitpunktB)},
                  {"Vordrucke", vordrucke}});

    // Every field before and after the check, and those a report names that the case lacks: each
    // field a report names must have its row to link to.
    std::map<vemo::FeldAdresse, std::pair<const std::string*, const std::string*>,
             bool (*)(const vemo::FeldAdresse&, const vemo::FeldAdresse&)>
        felder(feldVor);
    // The map holds pointers to the values, not copies. A new entry starts with both pointers
    // null, so after the two loops a null first means the field was not in the input, and a null
    // second that it is not there after the check.
    for (const auto& [adresse, wert] : eingabe.felder) felder[adresse].first = &wert;
    for (const auto& [adresse, wert] : e.fall.felder()) felder[adresse].second = &wert;
    // The Feldkennungen that have at least one row, whatever their index or running number. The
    // loop below uses it to add just one row for each unknown one.
    std::set<std::string> kennungen;
    for (const auto& f : felder) kennungen.insert(f.first.feldkennung);
    // Gives the key text of the row a report's field links to. It captures felder by reference, so
    // it also sees the rows added below; it must not be called before they are in.
    const auto ziel = [&](const vemo::Meldung& m, const std::string& kennung) {
        // The report's own index and running number when the case has that field, else the first
        // field of that Feldkennung.
        vemo::FeldAdresse genau{kennung, m.index, m.lfdNr};
        // An index or running number of zero or less names no single field, so for a report with
        // -1 and -1 the first row of the Feldkennung in the order of feldVor is taken.
        if (m.index > 0 && m.lfdNr > 0 && felder.count(genau) > 0) return feldSchluesselText(genau);
        for (const auto& f : felder)
            if (f.first.feldkennung == kennung) return feldSchluesselText(f.first);
        return feldSchluesselText(vemo::FeldAdresse{kennung, 1, 1});
    };
    for (const vemo::Meldung& m : meldungen)
        for (const auto& f : m.felder)
            if (f != kGanzeErklaerungSchluessel && kennungen.count(f) == 0) {
                // The bare subscript is there for its side effect: it creates a row with both
                // pointers null, which the table shows as "nicht vorhanden" in both value columns.
                // These rows are included in the number of fields printed above the table.
                felder[vemo::FeldAdresse{f, 1, 1}];
                kennungen.insert(f);
            }

    aus += "<h2>Meldungen</h2>\n";
    if (meldungen.empty()) {
        aus += "<p>Die Prüfung hat nichts gemeldet.</p>\n";
    } else {
        aus +=
            "<table class=\"meldungen\">\n<tr><th "
            "class=\"zahl\">Fehler</th><th>Meldung</th><th>Regel</th><th>betrifft</th></tr>\n";
        for (const vemo::Meldung& m : meldungen) {
            std::string betrifft;
            for (const auto& f : m.felder) {
                if (!betrifft.empty()) betrifft += ", ";
                if (f == kGanzeErklaerungSchluessel) {
                    betrifft += "die ganze Erklärung";
                } else {
                    // The same key text goes into the link and, for the row, into its id; a change
                    // to one of the two must be made to the other.
                    const std::string s = ziel(m, f);
                    betrifft += "<a href=\"#" + feldAnker(s) + "\">" + htmlText(s) + "</a>";
                }
            }
            // A report that names no field at all is about the whole return.
            if (betrifft.empty()) betrifft = "die ganze Erklärung";
            // The pairs 1/1 and -1/-1 are left out as saying nothing special. Index 2 with running
            // number 1 adds " (Index 2, lfdNr 1)".
            if (!(m.index == 1 && m.lfdNr == 1) && !(m.index == -1 && m.lfdNr == -1))
                betrifft += " (Index " + std::to_string(m.index) + ", lfdNr " + std::to_string(m.lfdNr) + ")";
            const std::string text = latin1NachUtf8(vemo::meldungsText(m.fehler));
            aus += "<tr class=\"meldung\"><td class=\"zahl fehlernummer\">" + std::to_string(m.fehler) + "</td><td>" +
                   (text.empty() ? std::string("<span class=\"hinweis\">kein Meldungstext</span>") : htmlText(text)) +
                   "</td><td class=\"regel\">" + htmlText(regelKennung(m.fehler, jahr, latin1NachUtf8(m.regel))) +
                   "</td><td>" + betrifft + "</td></tr>\n";
        }
        aus += "</table>\n";
    }

    aus += "<h2>Felder</h2>\n";
    std::size_t umgeschrieben = 0;
    // The rows are collected apart, because the sentence above the table gives the number of
    // rewritten fields, which is known only after the last row.
    std::string zeilen;
    for (const auto& [adresse, werte] : felder) {
        const auto& [vorher, nachher] = werte;
        const std::string s = feldSchluesselText(adresse);
        std::string klasse, vorherText, nachherText;
        const std::string fehlt = "<span class=\"hinweis\">nicht vorhanden</span>";
        vorherText = vorher ? t(*vorher) : fehlt;
        nachherText = nachher ? t(*nachher) : fehlt;
        // Four outcomes: written by the check only ("neu"), present on both sides with another
        // value ("umgeschrieben"), unchanged, or gone after the check. The last two get no class.
        // The stored values are compared, not their escaped HTML, and "neu" does not add to the
        // count of rewritten fields.
        if (vorher == nullptr && nachher != nullptr) {
            klasse = "neu";
        } else if (vorher != nullptr && nachher != nullptr && *vorher != *nachher) {
            klasse = "umgeschrieben";
            ++umgeschrieben;
        }
        // klasse serves twice: as the class the style sheet highlights rewritten rows by, and as
        // the visible text of the last column.
        zeilen += "<tr id=\"" + feldAnker(s) + "\"" + (klasse.empty() ? std::string() : " class=\"" + klasse + "\"") +
                  "><td>" + htmlText(s) + "</td><td>" + vorherText + "</td><td>" + nachherText + "</td><td>" + klasse +
                  "</td></tr>\n";
    }
    aus += "<p>" + std::to_string(felder.size()) + (felder.size() == 1 ? " Feld" : " Felder");
    if (umgeschrieben > 0)
        aus += ", davon " + std::to_string(umgeschrieben) + " von der Prüfung umgeschrieben (hervorgehoben)";
    aus += ". „neu“: erst die Prüfung hat das Feld geschrieben.</p>\n";
    aus +=
        "<table class=\"felder\">\n<tr><th>Feld</th><th>Wert vor der Prüfung</th><th>Wert nach der Prüfung</th>"
        "<th>Änderung</th></tr>\n";
    aus += zeilen;
    aus += "</table>\n";
    aus += htmlFuss(h, art, jahr);
    return aus;
}

}  // namespace tarvix_core
