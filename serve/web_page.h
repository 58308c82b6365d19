// The pages of the service for a person with a browser: the form to send a case, and the page that
// shows the answer. German, self-contained: no script, font or style from elsewhere.
#pragma once

#include <string>

namespace tarvix_serve {

// GET /: paste a case or choose a file, send it.
const std::string& startSeite();

// The answer to the form: the report (an HTML document of its own, or the text report), or the
// reason the case was refused.
std::string berichtSeite(const std::string& htmlBericht);
std::string textBerichtSeite(const std::string& textBericht);
std::string ablehnungsSeite(const std::string& meldung);

// Text for HTML: & < > " as entities.
std::string html(const std::string& text);

}  // namespace tarvix_serve
