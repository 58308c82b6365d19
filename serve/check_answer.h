// The answer to one case of POST /v1/check and its access line, made alike whether cpp-httplib
// or the connection loop's own way reads the request and writes the answer.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/answer_form.h"
#include "core/worker_pool.h"

namespace tarvix_serve {

// The form of the answer that an Accept header's value asks for first; the result document
// when it names none of the three.
tarvix_core::Antwortform gewuenschteForm(std::string_view accept);

// The pool's answer as the client gets it: status, content type, body, and whether it carries
// Retry-After (a full queue). formular: the page's form asked, which gets a page for a refusal too.
struct Pruefantwort {
    int status = 500;
    const char* typ = "";
    bool spaeter = false;
    std::string koerper;
};
Pruefantwort pruefantwort(tarvix_core::PoolAntwort a, tarvix_core::Antwortform form, bool formular);

// {"fehler": text}, as every error of the service says it.
std::string fehlerJson(const std::string& text);

// A whole number in decimal, as printf's %d writes it, at the end of aus.
void haengeZahlAn(std::string& aus, long long zahl);

// One access line on standard error: time, method, path, status, duration since anfang (none when
// anfang is unset), number of cases. Never the content of a case.
void schreibeZugriffszeile(std::string_view methode, std::string_view pfad, int status,
                           std::chrono::steady_clock::time_point anfang, long faelle);

}  // namespace tarvix_serve
