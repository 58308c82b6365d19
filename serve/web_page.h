// The pages of the service for a person with a browser: the form to send a case, and the page for
// a case that was not checked (a checked one is answered with its HTML report). German and
// self-contained: no script, font or style from elsewhere.
#pragma once

#include <string>

namespace tarvix_serve {

// GET /: paste a case or choose a file, send it.
const std::string& startSeite();

// Why the case sent with the form was not checked.
std::string ablehnungsSeite(const std::string& meldung);

}  // namespace tarvix_serve
