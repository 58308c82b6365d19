// The batch with reports fed from its result lines through a pipe and a reader thread.
#include "core/report_tee.h"

#include "core/batch.h"

#if !defined(_WIN32)

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    // fd: the input opened a second time (at the offset where the batch starts), or the reading end
    // of the relay's pipe of periods (zeitraeumeFertig: each line already is the period); -1: none.
    Zweitleser(int fd, bool zeitraeumeFertig) : fd_(fd), fertig_(zeitraeumeFertig) {}
    ~Zweitleser() { schliesse(); }
    void schliesse() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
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
        return fertig_ ? zeile : zeitraumDerEingabe(zeile);
    }

private:
    int fd_;
    bool fertig_;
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

// Standard input cannot be read twice. When it is no regular file, a relay process takes it and
// feeds the batch through a pipe on descriptor 0, and sends the period of each line through a
// second pipe. A process, not a thread: the batch's workers are forked copies of this process, and
// only a process that exists before them holds the pipes' writing ends alone, so that the batch
// and the reader see their ends.
class StdinRelais {
public:
    // The reading end of the periods, or -1 when no relay was started (the batch then reads
    // standard input itself and the periods stay unknown).
    int starte() {
        int daten[2], zeitraeume[2];
        if (::pipe2(daten, O_CLOEXEC) != 0) return -1;
        if (::pipe2(zeitraeume, O_CLOEXEC) != 0) {
            ::close(daten[0]);
            ::close(daten[1]);
            return -1;
        }
        alt_ = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
        std::fflush(nullptr);
        pid_ = alt_ < 0 ? -1 : ::fork();
        if (pid_ < 0) {
            for (int fd : {daten[0], daten[1], zeitraeume[0], zeitraeume[1]}) ::close(fd);
            if (alt_ >= 0) ::close(alt_);
            alt_ = -1;
            return -1;
        }
        if (pid_ == 0) {
            ::close(daten[0]);
            ::close(zeitraeume[0]);
            relais(alt_, daten[1], zeitraeume[1]);
        }
        ::close(daten[1]);
        ::close(zeitraeume[1]);
        ::dup2(daten[0], 0);
        ::close(daten[0]);
        return zeitraeume[0];
    }

    // Gives standard input back and waits for the relay.
    void ende() {
        if (pid_ <= 0) return;
        ::dup2(alt_, 0);
        ::close(alt_);
        // The batch has read all it will: after a normal end the relay has ended already, after a
        // write error it may still wait for input that nobody will take.
        ::kill(pid_, SIGTERM);
        int s = 0;
        while (::waitpid(pid_, &s, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    [[noreturn]] static void relais(int ein, int daten, int zeitraeume) {
        ::signal(SIGPIPE, SIG_DFL);
        std::string zeile, zeitraeumeText;
        bool zuLang = false;
        char puffer[1 << 16];
        for (;;) {
            ssize_t n;
            do n = ::read(ein, puffer, sizeof puffer);
            while (n < 0 && errno == EINTR);
            if (n <= 0) break;
            if (!schreibeAlles(daten, puffer, static_cast<std::size_t>(n))) ::_exit(0);
            zeitraeumeText.clear();
            const char* p = puffer;
            const char* ende = puffer + n;
            while (p < ende) {
                const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(ende - p)));
                const char* bis = nl != nullptr ? nl : ende;
                if (!zuLang && zeile.size() + static_cast<std::size_t>(bis - p) > kHoechsteFallGroesse + 1) {
                    zuLang = true;
                    zeile.clear();
                }
                if (!zuLang) zeile.append(p, bis);
                if (nl == nullptr) break;
                zeitraeumeText += (zuLang ? std::string() : zeitraumDerEingabe(zeile)) + "\n";
                zeile.clear();
                zuLang = false;
                p = nl + 1;
            }
            if (!schreibeAlles(zeitraeume, zeitraeumeText.data(), zeitraeumeText.size())) ::_exit(0);
        }
        if (!zeile.empty() || zuLang) {
            const std::string letzter = (zuLang ? std::string() : zeitraumDerEingabe(zeile)) + "\n";
            schreibeAlles(zeitraeume, letzter.data(), letzter.size());
        }
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int alt_ = -1;
};

// The second reading of the input: the file opened again, standard input that is a regular file
// opened again at the batch's offset, else the relay's periods.
int zweiteLesung(const std::string& datei, StdinRelais& relais, bool& zeitraeumeFertig) {
    zeitraeumeFertig = false;
    if (datei != "-") return ::open(datei.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t stand = ::lseek(0, 0, SEEK_CUR);
        const int fd = ::open("/proc/self/fd/0", O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && stand > 0 && ::lseek(fd, stand, SEEK_SET) != stand) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    zeitraeumeFertig = true;
    return relais.starte();
}

}  // namespace

bool batchBerichteMoeglich() { return true; }

int batchLaufMitBerichten(const std::string& datei, int jobs, PluginHost& host, vemo::IniKonfiguration& konfiguration,
                          std::FILE* aus, const BerichtsEmpfaenger& empfaenger) {
    // The relay first: it must not hold the writing end of the output's pipe.
    StdinRelais relais;
    bool zeitraeumeFertig = false;
    const int zweite = zweiteLesung(datei, relais, zeitraeumeFertig);
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "tarvix-check: no pipe for the reports: %s\n", std::strerror(errno));
        if (zweite >= 0) ::close(zweite);
        relais.ende();
        return 2;
    }
    std::FILE* schreibEnde = ::fdopen(rohr[1], "wb");
    if (schreibEnde == nullptr) {
        ::close(rohr[0]);
        ::close(rohr[1]);
        std::fprintf(stderr, "tarvix-check: no pipe for the reports: %s\n", std::strerror(errno));
        if (zweite >= 0) ::close(zweite);
        relais.ende();
        return 2;
    }
    std::fflush(aus);
    Zweitleser zeitraeume(zweite, zeitraeumeFertig);
    Abzweig abzweig{rohr[0], ::fileno(aus), &empfaenger, &zeitraeume};
    std::thread leser([&abzweig] { abzweig.laufe(); });
    int status = batchLauf(datei, jobs, host, konfiguration, schreibEnde);
    // The reader sees the end once this end is closed and every worker (a forked copy holding it
    // too) has ended, which batchLauf waits for.
    std::fclose(schreibEnde);
    leser.join();
    ::close(rohr[0]);
    // The periods' end closed first: a relay that still writes periods ends on it.
    zeitraeume.schliesse();
    relais.ende();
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
