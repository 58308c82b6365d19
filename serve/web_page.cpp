// The service's pages for the browser, in German and self-contained.
#include "serve/web_page.h"

namespace tarvix_serve {

namespace {

const char* const kStil = R"(<style>
body{font-family:sans-serif;max-width:60em;margin:2em auto;padding:0 1em;color:#222}
textarea{width:100%;height:18em;font-family:monospace}
pre{background:#f4f4f4;padding:1em;white-space:pre-wrap}
.fehler{color:#a00}
</style>)";

std::string rahmen(const std::string& titel, const std::string& inhalt) {
    return "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + titel + "</title>\n" + kStil +
           "\n</head>\n<body>\n" + inhalt + "\n</body>\n</html>\n";
}

}  // namespace

std::string html(const std::string& text) {
    std::string aus;
    aus.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': aus += "&amp;"; break;
            case '<': aus += "&lt;"; break;
            case '>': aus += "&gt;"; break;
            case '"': aus += "&quot;"; break;
            default: aus += c;
        }
    }
    return aus;
}

const std::string& startSeite() {
    static const std::string seite = rahmen(
        "Tarvix – Plausibilitätsprüfung",
        R"(<h1>Plausibilitätsprüfung der Umsatzsteuer-Jahreserklärung</h1>
<p>Fügen Sie einen Fall im JSON-Format ein oder wählen Sie eine Falldatei und senden Sie ihn zur Prüfung.
Der Prüfbericht erscheint danach auf einer eigenen Seite.</p>
<form id="formular" method="post" action="/v1/check" enctype="multipart/form-data">
<p><label for="fall">Fall (JSON):</label><br>
<textarea id="fall" name="fall" spellcheck="false" placeholder='{"unterfallart": 50, "zeitraum": 2007, "felder": {}}'></textarea></p>
<p><label for="datei">oder Falldatei:</label> <input type="file" id="datei" name="datei" accept=".json,application/json"></p>
<p><button type="submit" id="senden">Prüfen</button></p>
</form>
<p>Eine Falldatei, wenn gewählt, geht dem eingefügten Text vor.</p>)");
    return seite;
}

std::string berichtSeite(const std::string& htmlBericht) { return htmlBericht; }

std::string textBerichtSeite(const std::string& textBericht) {
    return rahmen("Tarvix – Prüfbericht",
                  "<h1>Prüfbericht</h1>\n<pre id=\"bericht\">" + html(textBericht) +
                      "</pre>\n<p><a href=\"/\">Weiteren Fall prüfen</a></p>");
}

std::string ablehnungsSeite(const std::string& meldung) {
    return rahmen("Tarvix – Fall abgelehnt",
                  "<h1>Der Fall wurde nicht geprüft</h1>\n<p class=\"fehler\" id=\"fehler\">" + html(meldung) +
                      "</p>\n<p><a href=\"/\">Zurück</a></p>");
}

}  // namespace tarvix_serve
