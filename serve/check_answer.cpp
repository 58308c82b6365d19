// The answer to one case of POST /v1/check and its access line, for both ways a request is read.
#include "serve/check_answer.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <nlohmann/json.hpp>

#include "core/text_encoding.h"
#include "serve/event_loop.h"
#include "serve/web_page.h"

namespace tarvix_serve {

using namespace tarvix_core;

namespace {

int statusFuer(PoolAntwort::Art art) {
    switch (art) {
        case PoolAntwort::Art::Geprueft: return 200;
        case PoolAntwort::Art::Abgelehnt: return 422;
        case PoolAntwort::Art::Abgestuerzt: return 500;
        case PoolAntwort::Art::Zeitueberschreitung: return 504;
        case PoolAntwort::Art::Ueberlastet: return 503;
        case PoolAntwort::Art::Beendet: return 500;
    }
    return 500;
}

std::string signalText(int s) {
    const char* name = ::sigabbrev_np(s);
    return std::to_string(s) + (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
}

// The text the client is told: the check's answer, or the message of its error.
void deute(PoolAntwort& a) {
    if (a.art == PoolAntwort::Art::Geprueft && !a.konfigFehler.empty()) {
        a.art = PoolAntwort::Art::Beendet;
        a.text = a.konfigFehler;
    } else if (a.art == PoolAntwort::Art::Abgestuerzt && a.signal > 0) {
        a.text = "the worker process checking this case was ended by signal " + signalText(a.signal);
    } else if (a.art != PoolAntwort::Art::Geprueft) {
        a.text = a.grund;
    }
}

// The time of an access line, to the millisecond; the text of its second is made once a second
// on each thread.
void haengeLogZeitAn(std::string& aus) {
    thread_local std::time_t sekunde = -1;
    thread_local char text[80];
    thread_local int laenge = 0;
    const auto jetzt = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(jetzt);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(jetzt.time_since_epoch()).count() % 1000;
    if (t != sekunde) {
        std::tm tm{};
        ::gmtime_r(&t, &tm);
        laenge = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.", tm.tm_year + 1900, tm.tm_mon + 1,
                               tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        sekunde = t;
    }
    aus.append(text, static_cast<std::size_t>(std::max(0, laenge)));
    aus += static_cast<char>('0' + ms / 100);
    aus += static_cast<char>('0' + ms / 10 % 10);
    aus += static_cast<char>('0' + ms % 10);
    aus += 'Z';
}

}  // namespace

void haengeZahlAn(std::string& aus, long long zahl) {
    char text[24];
    aus.append(text, std::to_chars(text, text + sizeof text, zahl).ptr);
}

Antwortform gewuenschteForm(std::string_view accept) {
    std::size_t p = 0;
    while (p < accept.size()) {
        std::size_t ende = accept.find(',', p);
        if (ende == std::string_view::npos) ende = accept.size();
        std::string_view typ = accept.substr(p, ende - p);
        typ = typ.substr(0, typ.find(';'));
        const std::size_t vorn = typ.find_first_not_of(" \t");
        typ = vorn == std::string_view::npos ? std::string_view() : typ.substr(vorn);
        typ = typ.substr(0, typ.find_last_not_of(" \t") + 1);
        if (typ == "application/json") return Antwortform::Dokument;
        if (typ == "text/plain") return Antwortform::Text;
        if (typ == "text/html") return Antwortform::Html;
        p = ende + 1;
    }
    return Antwortform::Dokument;
}

std::string fehlerJson(const std::string& text) {
    return nlohmann::json{{"fehler", text}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Pruefantwort pruefantwort(PoolAntwort a, Antwortform form, bool formular) {
    deute(a);
    Pruefantwort p;
    p.status = statusFuer(a.art);
    p.spaeter = a.art == PoolAntwort::Art::Ueberlastet;
    if (formular) {
        // The page's form gets a page, for a refusal too.
        p.typ = "text/html; charset=utf-8";
        p.koerper = a.art == PoolAntwort::Art::Geprueft ? std::move(a.text) : ablehnungsSeite(a.text);
        return p;
    }
    if (a.art != PoolAntwort::Art::Geprueft) {
        p.typ = "application/json; charset=utf-8";
        p.koerper = fehlerJson(a.text);
        return p;
    }
    switch (form) {
        case Antwortform::Text: p.typ = "text/plain; charset=utf-8"; break;
        case Antwortform::Html: p.typ = "text/html; charset=utf-8"; break;
        default: p.typ = "application/json; charset=utf-8";
    }
    p.koerper = std::move(a.text);
    return p;
}

void schreibeZugriffszeile(std::string_view methodeText, std::string_view pfadText, int status,
                           std::chrono::steady_clock::time_point anfang, long faelle) {
    // "time method path status duration cases", the duration in milliseconds to the microsecond
    // ("-" when unknown), written without printf: one line for every request.
    std::string zeile;
    zeile.reserve(96 + methodeText.size() + pfadText.size());
    haengeLogZeitAn(zeile);
    zeile += ' ';
    zeile += fuerMeldung(std::string(methodeText), 20);
    zeile += ' ';
    zeile += fuerMeldung(std::string(pfadText), 200);
    zeile += ' ';
    haengeZahlAn(zeile, status);
    zeile += ' ';
    if (anfang != std::chrono::steady_clock::time_point{}) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - anfang)
                            .count();
        const long long mikro = std::max(0LL, static_cast<long long>((ns + 500) / 1000));
        haengeZahlAn(zeile, mikro / 1000);
        const long long rest = mikro % 1000;
        zeile += '.';
        zeile += static_cast<char>('0' + rest / 100);
        zeile += static_cast<char>('0' + rest / 10 % 10);
        zeile += static_cast<char>('0' + rest % 10);
        zeile += "ms";
    } else {
        zeile += '-';
    }
    zeile += ' ';
    haengeZahlAn(zeile, faelle);
    zeile += '\n';
    // The line in one write, without the lock of stderr's stream, which the threads of every
    // pool would otherwise wait for in turn: a write of whole lines to a file or pipe is not
    // mixed with another's. A connection loop's lines go out a few at a time.
    if (!merkeZugriffszeile(zeile.data(), zeile.size()))
        for (std::size_t ab = 0; ab < zeile.size();) {
            const ssize_t k = ::write(STDERR_FILENO, zeile.data() + ab, zeile.size() - ab);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) break;
            ab += static_cast<std::size_t>(k);
        }
}

}  // namespace tarvix_serve
