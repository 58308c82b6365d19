// The parts of batch mode shared by the single process and the worker processes: the line
// reader, the progress bar, the answer of a line that is no case.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "core/batch.h"

namespace tarvix_core {

// The answer to a line that could not be used: {"zeile":N,"fehler":"..."}.
std::string fehlerZeile(long zeile, const std::string& meldung);

// The reason given for a line longer than a case may be.
std::string zuLangText();

// Lines of any length, with or without a final line end; "\r\n" counts as a line end. A line
// longer than a case may be is read to its end but not kept, so one line cannot take all memory.
// The input is read as it comes (a pipe is not waited on until a buffer is full).
class ZeilenLeser {
public:
    // A worker's lines carry their number and a tab before the case, and no CR (crEntfernen false).
    explicit ZeilenLeser(std::FILE* ein, bool crEntfernen = true)
        : ein_(ein), fd_(::fileno(ein)), crEntfernen_(crEntfernen),
          hoechstens_(kHoechsteFallGroesse + (crEntfernen ? 0 : 32)), puffer_(1 << 16) {}
    ZeilenLeser(const ZeilenLeser&) = delete;
    ZeilenLeser& operator=(const ZeilenLeser&) = delete;

    // A worker's line: the parent has answered the overlong ones itself.
    bool naechste(std::string& zeile) {
        bool zuLang = false;
        return naechste(zeile, zuLang);
    }

    // False at the end of the input. zuLang: the line was longer than kHoechsteFallGroesse bytes
    // (without its line end); zeile is then empty.
    bool naechste(std::string& zeile, bool& zuLang) {
        zeile.clear();
        zuLang = false;
        bool gelesen = false;
        for (;;) {
            if (pos_ == ende_ && !fuelle()) {
                if (!gelesen) return false;
                break;  // the last line, without line end
            }
            gelesen = true;
            const char* anfang = puffer_.data() + pos_;
            const auto* zeilenEnde = static_cast<const char*>(std::memchr(anfang, '\n', ende_ - pos_));
            const std::size_t n = zeilenEnde != nullptr ? static_cast<std::size_t>(zeilenEnde - anfang) : ende_ - pos_;
            // One byte more than allowed may be the CR of a CRLF line end.
            if (!zuLang && zeile.size() + n > hoechstens_ + 1) {
                zuLang = true;
                zeile.clear();
            }
            if (!zuLang) zeile.append(anfang, n);
            pos_ += n;
            if (zeilenEnde != nullptr) {
                ++pos_;
                break;
            }
        }
        if (crEntfernen_ && !zeile.empty() && zeile.back() == '\r') zeile.pop_back();
        if (zeile.size() > hoechstens_) {
            zuLang = true;
            zeile.clear();
        }
        return true;
    }
    bool fehlerhaft() const { return fehler_ != 0 || std::ferror(ein_) != 0; }
    int dateiNummer() const { return fd_; }
    int fehler() const { return fehler_; }

    // More input can be had without waiting: some is read already, or it has arrived.
    bool weitereBereit() const { return pos_ < ende_ || eingabeBereit(); }

    // The results written so far go out before the reader waits for more input: whoever feeds
    // the batch line by line sees each answer without the end of the input.
    void ausgabeVorDemWarten(std::FILE* aus) { aus_ = aus; }

private:
    bool eingabeBereit() const {
#if defined(_WIN32)
        return false;
#else
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
#endif
    }

    bool fuelle() {
        if (ende_fertig_) return false;
        if (aus_ != nullptr && !eingabeBereit()) std::fflush(aus_);
        for (;;) {
#if defined(_WIN32)
            const int n = ::_read(fd_, puffer_.data(), static_cast<unsigned>(puffer_.size()));
#else
            const ssize_t n = ::read(fd_, puffer_.data(), puffer_.size());
#endif
            if (n > 0) {
                pos_ = 0;
                ende_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fehler_ = errno;
            ende_fertig_ = true;
            return false;
        }
    }

    std::FILE* ein_;
    int fd_;
    bool crEntfernen_;
    std::size_t hoechstens_;
    std::vector<char> puffer_;
    std::size_t pos_ = 0, ende_ = 0;
    bool ende_fertig_ = false;
    int fehler_ = 0;
    std::FILE* aus_ = nullptr;
};

// The progress bar on standard error; drawn only when that is a terminal and zeichnen is true (a
// front end inside another program, the Python module, draws none).
class Fortschritt {
public:
    explicit Fortschritt(std::FILE* ein, bool zeichnen = true);
    void zeile(int status);  // one line done with this status
    void ende();

private:
    void zeichne();

    bool aktiv_;
    long gesamt_ = 0;
    long fertig_ = 0, fehlerhaft_ = 0, unbrauchbar_ = 0;
    long gezeichnet_ = -1;  // lines done when last drawn
    std::chrono::steady_clock::time_point zuletzt_{};
};

// Writes one result line and its line end.
bool schreibeZeile(std::FILE* aus, const std::string& json);

// Checks the lines of the reader one after the other in this process, numbering them from erste.
int einProzess(ZeilenLeser& leser, Fortschritt& fortschritt, PluginHost& host, vemo::IniKonfiguration& k,
               std::FILE* aus, long erste = 1);

// Checks the lines with `jobs` worker processes; the result lines still come out in input order.
int mehrereProzesse(int jobs, ZeilenLeser& leser, Fortschritt& fortschritt, PluginHost& host,
                    vemo::IniKonfiguration& k, std::FILE* aus);

#if defined(_WIN32)
// This run was started by mehrereProzesse as a worker; arbeiterLauf then serves the parent.
bool istArbeiterLauf();
int arbeiterLauf(PluginHost& host, vemo::IniKonfiguration& k);
#endif

}  // namespace tarvix_core
