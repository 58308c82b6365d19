// The progress bar of a batch on standard error.
#include "cli/progress_bar.h"

#include "platform/vemoutil/console_output.h"

#include <sys/stat.h>
#include <algorithm>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tarvix_cli {

namespace {

// Standard error is a terminal (a console on Windows): only then is the progress bar drawn.
bool stderrIstTerminal() {
#if defined(_WIN32)
    return ::_isatty(::_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

// The text drawn over the previous status line.
void statusZeile(const char* text) {
#if defined(_WIN32)
    char zeile[128];
    std::snprintf(zeile, sizeof zeile, "\r%-79s", text);
    vemo::schreibeUtf8(stderr, zeile);  // a console gets the umlauts of "Fälle" as UTF-16
#else
    std::fprintf(stderr, "\r\033[K%s", text);
#endif
    std::fflush(stderr);
}

}  // namespace

Fortschritt::Fortschritt(std::FILE* ein) : aktiv_(stderrIstTerminal()) {
    if (!aktiv_) return;
    // The total is known in advance only for a regular file, counted without parsing.
    struct stat st {};
    if (::fstat(::fileno(ein), &st) == 0 && S_ISREG(st.st_mode)) {
        const long start = std::ftell(ein);
        if (start >= 0) {
            char puffer[65536];
            long zeilen = 0;
            std::size_t n;
            char letztes = '\n';
            while ((n = std::fread(puffer, 1, sizeof puffer, ein)) > 0) {
                zeilen += std::count(puffer, puffer + n, '\n');
                letztes = puffer[n - 1];
            }
            if (letztes != '\n') ++zeilen;
            std::clearerr(ein);
            if (std::fseek(ein, start, SEEK_SET) == 0) gesamt_ = zeilen;
        }
    }
}

void Fortschritt::zeile(int status) {
    if (!aktiv_) return;
    ++fertig_;
    if (status == 1) ++fehlerhaft_;
    if (status == 2) ++unbrauchbar_;
    const auto jetzt = std::chrono::steady_clock::now();
    if (jetzt - zuletzt_ < std::chrono::milliseconds(100) && fertig_ != gesamt_) return;
    zuletzt_ = jetzt;
    zeichne();
}

void Fortschritt::ende() {
    if (!aktiv_) return;
    if (gezeichnet_ != fertig_ || fertig_ == 0) zeichne();
    std::fputc('\n', stderr);
}

void Fortschritt::zeichne() {
    gezeichnet_ = fertig_;
    constexpr int kBreite = 30;
    char text[200];
    if (gesamt_ > 0) {
        const int voll = static_cast<int>(kBreite * fertig_ / gesamt_);
        std::snprintf(text, sizeof text, "[%.*s%*s] %3ld%% %ld/%ld Fälle, %ld fehlerhaft, %ld unbrauchbar", voll,
                      "##############################", kBreite - voll, "", 100 * fertig_ / gesamt_, fertig_, gesamt_,
                      fehlerhaft_, unbrauchbar_);
    } else {
        std::snprintf(text, sizeof text, "%ld Fälle, %ld fehlerhaft, %ld unbrauchbar", fertig_, fehlerhaft_,
                      unbrauchbar_);
    }
    statusZeile(text);
}

}  // namespace tarvix_cli
