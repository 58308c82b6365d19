// The service's pages for the browser, in German, in the style of the HTML report.
#include "serve/web_page.h"

#include "core/report_html.h"

namespace tarvix_serve {

using tarvix_core::htmlKopf;
using tarvix_core::htmlText;

// Built on the first call and kept until the program ends, so callers may hold the reference; the
// initialisation of a local static is thread-safe. A browser submits both parts, fall and datei,
// even when no file is chosen, so whatever answers /v1/check has to choose between them as the
// page's last sentence promises.
const std::string& startSeite() {
    // The raw literal ends at the first closing parenthesis directly followed by a double quote,
    // so the markup must not contain that pair.
    static const std::string seite =
        htmlKopf("Tarvix – Plausibilitätsprüfung") + R"(<h1>Plausibilitätsprüfung der Umsatzsteuer-Jahreserklärung</h1>
<p>Fügen Sie einen Fall im JSON-Format ein oder wählen Sie eine Falldatei, und senden Sie ihn zur Prüfung.
Der Prüfbericht erscheint danach als eigene Seite.</p>
<form id="formular" method="post" action="/v1/check" enctype="multipart/form-data">
<p><label for="fall">Fall (JSON):</label><br>
<textarea id="fall" name="fall" rows="18" cols="90" spellcheck="false" placeholder='{"unterfallart": 50, "zeitraum": 2007, "felder": {}}'></textarea></p>
<p><label for="datei">oder Falldatei:</label> <input type="file" id="datei" name="datei" accept=".json,application/json"></p>
<p><button type="submit" id="senden">Prüfen</button></p>
</form>
<p>Ist eine Falldatei gewählt, wird sie geprüft und der eingefügte Text nicht beachtet.</p>
</body>
</html>
)";
    return seite;
}

std::string ablehnungsSeite(const std::string& meldung) {
    // A "<" in meldung would be read as markup if it were inserted without htmlText.
    return htmlKopf("Tarvix – Fall nicht geprüft") + "<h1>Der Fall wurde nicht geprüft</h1>\n<p id=\"fehler\">" +
           htmlText(meldung) + "</p>\n<p><a href=\"/\">Zurück zum Formular</a></p>\n</body>\n</html>\n";
}

}  // namespace tarvix_serve
