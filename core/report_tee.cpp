// The batch with reports fed from its result lines through a pipe and a reader thread.
#include "core/report_tee.h"

#include "core/batch.h"

#if !defined(_WIN32)

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <thread>

#include "core/text_encoding.h"

namespace tarvix_core {

namespace {

bool schreibeAlles(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// The input lines read a second time, cut as the batch cuts them, for the period of each case.
// Only raw reads on a descriptor of its own: the batch's worker processes are forked copies, and
// a stdio lock held here at the moment of a fork would stay held in the copy.
class Zweitleser {
public:
    explicit Zweitleser(const std::string& datei) : fd_(datei == "-" ? -1 : ::open(datei.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Zweitleser() {
        if (fd_ >= 0) ::close(fd_);
    }
    Zweitleser(const Zweitleser&) = delete;
    Zweitleser& operator=(const Zweitleser&) = delete;

    // The period of the next line; "" when it is unknown or the input has no more lines.
    std::string naechsterZeitraum() {
        if (fd_ < 0) return std::string();
        std::string zeile;
        bool zuLang = false, gelesen = false;
        for (;;) {
            if (pos_ == ende_) {
                ssize_t n;
                do n = ::read(fd_, puffer_, sizeof puffer_);
                while (n < 0 && errno == EINTR);
                if (n <= 0) break;
                pos_ = 0;
                ende_ = static_cast<std::size_t>(n);
            }
            gelesen = true;
            const char* anfang = puffer_ + pos_;
            const auto* nl = static_cast<const char*>(std::memchr(anfang, '\n', ende_ - pos_));
            const std::size_t n = nl != nullptr ? static_cast<std::size_t>(nl - anfang) : ende_ - pos_;
            if (zeile.size() + n > kHoechsteFallGroesse + 1) {
                zuLang = true;
                zeile.clear();
            }
            if (!zuLang) zeile.append(anfang, n);
            pos_ += n;
            if (nl != nullptr) {
                ++pos_;
                break;
            }
        }
        if (!gelesen || zuLang) return std::string();
        return zeitraumDerEingabe(zeile);
    }

private:
    int fd_;
    char puffer_[1 << 16];
    std::size_t pos_ = 0, ende_ = 0;
};

// Reads the batch's output from the pipe, passes every byte on to the real output at once and
// every complete line to the receivers.
struct Abzweig {
    int ein;         // the pipe's reading end
    int ausFd;       // the real output
    const BerichtsEmpfaenger* empfaenger;
    Zweitleser* zeitraeume;
    int schreibFehler = 0;

    void laufe() {
        std::string zeile;
        char puffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(ein, puffer, sizeof puffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (schreibFehler == 0 && !schreibeAlles(ausFd, puffer, static_cast<std::size_t>(n)))
                schreibFehler = errno != 0 ? errno : EIO;
            const char* p = puffer;
            const char* ende = puffer + n;
            while (p < ende) {
                const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(ende - p)));
                if (nl == nullptr) {
                    zeile.append(p, ende);
                    break;
                }
                zeile.append(p, nl);
                empfaenger->fall(berichtsFallAusZeile(zeile, zeitraeume->naechsterZeitraum()));
                zeile.clear();
                p = nl + 1;
            }
        }
        if (!zeile.empty()) empfaenger->fall(berichtsFallAusZeile(zeile, zeitraeume->naechsterZeitraum()));
    }
};

}  // namespace

bool batchBerichteMoeglich() { return true; }

int batchLaufMitBerichten(const std::string& datei, int jobs, PluginHost& host, vemo::IniKonfiguration& konfiguration,
                          std::FILE* aus, const BerichtsEmpfaenger& empfaenger) {
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "tarvix-check: no pipe for the reports: %s\n", std::strerror(errno));
        return 2;
    }
    std::FILE* schreibEnde = ::fdopen(rohr[1], "wb");
    if (schreibEnde == nullptr) {
        ::close(rohr[0]);
        ::close(rohr[1]);
        std::fprintf(stderr, "tarvix-check: no pipe for the reports: %s\n", std::strerror(errno));
        return 2;
    }
    std::fflush(aus);
    Zweitleser zeitraeume(datei);
    Abzweig abzweig{rohr[0], ::fileno(aus), &empfaenger, &zeitraeume};
    std::thread leser([&abzweig] { abzweig.laufe(); });
    int status = batchLauf(datei, jobs, host, konfiguration, schreibEnde);
    // The reader sees the end once this end is closed and every worker (a forked copy holding it
    // too) has ended, which batchLauf waits for.
    std::fclose(schreibEnde);
    leser.join();
    ::close(rohr[0]);
    if (abzweig.schreibFehler != 0) {
        std::fprintf(stderr, "tarvix-check: cannot write the results: %s\n", std::strerror(abzweig.schreibFehler));
        status = 2;
    }
    return status;
}

}  // namespace tarvix_core

#else

namespace tarvix_core {

// The Windows build has no threads of the C++ library (its compiler's win32 thread model).
bool batchBerichteMoeglich() { return false; }

int batchLaufMitBerichten(const std::string& datei, int jobs, PluginHost& host, vemo::IniKonfiguration& konfiguration,
                          std::FILE* aus, const BerichtsEmpfaenger&) {
    return batchLauf(datei, jobs, host, konfiguration, aus);
}

}  // namespace tarvix_core

#endif
