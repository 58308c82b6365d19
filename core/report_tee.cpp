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
#include <functional>

#include <nlohmann/json.hpp>

#include "core/check_run.h"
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
        if (!naechste(zeile)) return std::string();
        return fertig_ ? zeile : zeitraumDerEingabe(zeile);
    }

    // The next line as it is; "" after the last.
    std::string naechsteZeile() {
        std::string zeile;
        naechste(zeile);
        return zeile;
    }

private:
    // False when the line is longer than a case may be or there is none.
    bool naechste(std::string& zeile) {
        if (fd_ < 0) return false;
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
        if (!gelesen || zuLang) {
            zeile.clear();
            return false;
        }
        return true;
    }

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
    int starte() { return starteMit([](int ein, int daten, int zeitraeume) { relais(ein, daten, zeitraeume); }); }

    // The same with another feeder: arbeit(standard input, the batch's input, the side pipe) runs
    // in the child process, which then ends.
    int starteMit(const std::function<void(int, int, int)>& arbeit) {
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
            ::signal(SIGPIPE, SIG_DFL);
            arbeit(alt_, daten[1], zeitraeume[1]);
            ::_exit(0);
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
    static void relais(int ein, int daten, int zeitraeume) {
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

// The reader of a batch's results runs as a process of its own, forked before the batch starts
// its workers: forked copies of a process with a second thread could inherit a lock that thread
// held at that moment (the allocator's, under the sanitizers) and wait for it for ever. It gets the
// reading end of the results' pipe (the writing end is closed in it at once), does its work and
// ends with the status arbeit gives; the reports it writes are its own copies.
pid_t starteLeser(int schreibEnde, const std::function<int()>& arbeit) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(schreibEnde);
        const int status = arbeit();
        std::fflush(nullptr);
        ::_exit(status);
    }
    return pid;
}

// The reader's status: 0 everything written, else a message was printed.
int warteAufLeser(pid_t pid) {
    int s = 0;
    while (::waitpid(pid, &s, 0) < 0) {
        if (errno != EINTR) return 2;
    }
    if (WIFEXITED(s)) return WEXITSTATUS(s);
    std::fprintf(stderr, "tarvix-check: the process writing the reports was ended by signal %d\n", WTERMSIG(s));
    return 2;
}

// What the reader does after the last line: the results' write error, then the reports.
int leserEnde(int schreibFehler, const BerichtsEmpfaenger& empfaenger) {
    int status = 0;
    if (schreibFehler != 0) {
        std::fprintf(stderr, "tarvix-check: cannot write the results: %s\n", std::strerror(schreibFehler));
        status = 2;
    }
    if (empfaenger.abschluss && !empfaenger.abschluss()) status = 2;
    return status;
}

bool batchBerichteMoeglich() { return true; }

int batchLaufMitBerichten(const std::string& datei, int jobs, PluginHost& host, vemo::IniKonfiguration& konfiguration,
                          std::FILE* aus, const BerichtsEmpfaenger& empfaenger) {
    // The relay first: it must not hold the writing end of the output's pipe.
    StdinRelais relais;
    bool zeitraeumeFertig = false;
    const int zweite = zweiteLesung(datei, relais, zeitraeumeFertig);
    Zweitleser zeitraeume(zweite, zeitraeumeFertig);
    int rohr[2];
    std::FILE* schreibEnde = nullptr;
    pid_t leser = -1;
    std::fflush(aus);
    if (::pipe2(rohr, O_CLOEXEC) == 0) {
        leser = starteLeser(rohr[1], [&] {
            Abzweig abzweig{rohr[0], ::fileno(aus), &empfaenger, &zeitraeume};
            abzweig.laufe();
            return leserEnde(abzweig.schreibFehler, empfaenger);
        });
        ::close(rohr[0]);
        if (leser > 0) schreibEnde = ::fdopen(rohr[1], "wb");
        if (schreibEnde == nullptr) ::close(rohr[1]);
    }
    // The periods are the reader's now: this end closed, a relay that still writes them ends with
    // the reader.
    zeitraeume.schliesse();
    if (schreibEnde == nullptr) {
        std::fprintf(stderr, "tarvix-check: no process for the reports: %s\n", std::strerror(errno));
        if (leser > 0) warteAufLeser(leser);
        relais.ende();
        return 2;
    }
    int status = batchLauf(datei, jobs, host, konfiguration, schreibEnde);
    // The reader sees the end once this end is closed and every worker (a forked copy holding it
    // too) has ended, which batchLauf waits for.
    std::fclose(schreibEnde);
    if (warteAufLeser(leser) != 0) status = 2;
    relais.ende();
    return status;
}

namespace {

using nlohmann::ordered_json;

std::string einzeilig(const ordered_json& d) { return d.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

// Writes the case files as batch lines, one after the other, and beside each its refusal (or
// null) and period as a JSON array in one line.
void zuliefern(const std::vector<std::string>& dateien, FallAlsZeile alsZeile, int daten, int seite) {
    for (const std::string& datei : dateien) {
        std::string zeile, fehler, jahr;
        const bool brauchbar = alsZeile(datei, zeile, fehler, jahr);
        // A file that cannot be used is an empty line for the batch, which answers it as unusable.
        zeile = brauchbar ? zeile + "\n" : std::string("\n");
        const std::string neben =
            einzeilig(ordered_json::array({brauchbar ? ordered_json(nullptr) : ordered_json(fehler), jahr})) + "\n";
        if (!schreibeAlles(seite, neben.data(), neben.size())) return;
        if (!schreibeAlles(daten, zeile.data(), zeile.size())) return;
    }
}

// Reads the result lines of the files' batch, writes each with its file in place of its line
// number (or the file's text report), and hands it to the receivers.
struct DateiAbzweig {
    int ein, seite, ausFd;
    const std::vector<std::string>* dateien;
    bool alsText;
    const BerichtsEmpfaenger* empfaenger;
    int schreibFehler = 0;

    void eine(const std::string& zeile, std::size_t nr, Zweitleser& neben) {
        if (nr >= dateien->size()) return;
        const std::string& datei = (*dateien)[nr];
        const std::string name = datei == "-" ? "<stdin>" : datei;
        std::string grund, jahr;
        try {
            const nlohmann::json n = nlohmann::json::parse(neben.naechsteZeile());
            if (n.at(0).is_string()) grund = n.at(0).get<std::string>();
            jahr = n.at(1).get<std::string>();
        } catch (const nlohmann::json::exception&) {
            grund = fuerMeldung(name, 400) + ": the case file could not be handed to the batch";
        }
        BerichtsFall f;
        if (grund.empty()) {
            f = berichtsFallAusZeile(zeile, jahr);
            // A refusal of the batch names the file in front, as for a single case file.
            if (f.status == 2) grund = fuerMeldung(name, 400) + ": " + f.grund;
        }
        std::string aus;
        if (grund.empty()) {
            const auto komma = zeile.find(',');
            f.jsonZeile = "{\"datei\":" + einzeilig(ordered_json(name)) + zeile.substr(komma == std::string::npos ? zeile.size() : komma);
            if (alsText) {
                aus = "Datei " + name + ":\n";
                for (const BerichtsMeldung& m : f.meldungen) aus += textMeldung(m.fehler, m.felder, m.index, m.lfdNr, m.regel, m.text);
                aus += textErgebnis(f.status, f.meldungen.size());
            } else {
                aus = f.jsonZeile + "\n";
            }
        } else {
            f = BerichtsFall();
            f.status = 2;
            f.grund = grund;
            f.jahr = jahr;
            f.jsonZeile = einzeilig(ordered_json{{"datei", name}, {"fehler", grund}});
            aus = alsText ? "Datei " + name + ":\nErgebnis: unbrauchbar (" + grund + ")\n" : f.jsonZeile + "\n";
        }
        f.zeile = 0;
        f.datei = name;
        if (schreibFehler == 0 && !schreibeAlles(ausFd, aus.data(), aus.size())) schreibFehler = errno != 0 ? errno : EIO;
        empfaenger->fall(f);
    }

    void laufe() {
        Zweitleser neben(seite, true);
        std::string zeile;
        std::size_t nr = 0;
        char puffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(ein, puffer, sizeof puffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const char* p = puffer;
            const char* ende = puffer + n;
            while (p < ende) {
                const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(ende - p)));
                if (nl == nullptr) {
                    zeile.append(p, ende);
                    break;
                }
                zeile.append(p, nl);
                eine(zeile, nr++, neben);
                zeile.clear();
                p = nl + 1;
            }
        }
        if (!zeile.empty()) eine(zeile, nr, neben);
        seite = -1;  // closed by neben
    }
};

}  // namespace

int dateienAlsBatch(const std::vector<std::string>& dateien, FallAlsZeile alsZeile, int jobs, PluginHost& host,
                    vemo::IniKonfiguration& konfiguration, std::FILE* aus, bool alsText,
                    const BerichtsEmpfaenger& empfaenger) {
    StdinRelais zulieferer;
    const int seite = zulieferer.starteMit(
        [&dateien, alsZeile](int, int daten, int neben) { zuliefern(dateien, alsZeile, daten, neben); });
    if (seite < 0) {
        std::fprintf(stderr, "tarvix-check: no process to hand the case files to the batch: %s\n", std::strerror(errno));
        return 2;
    }
    int rohr[2];
    std::FILE* schreibEnde = nullptr;
    pid_t leser = -1;
    std::fflush(aus);
    if (::pipe2(rohr, O_CLOEXEC) == 0) {
        leser = starteLeser(rohr[1], [&] {
            DateiAbzweig abzweig{rohr[0], seite, ::fileno(aus), &dateien, alsText, &empfaenger};
            abzweig.laufe();
            return leserEnde(abzweig.schreibFehler, empfaenger);
        });
        ::close(rohr[0]);
        if (leser > 0) schreibEnde = ::fdopen(rohr[1], "wb");
        if (schreibEnde == nullptr) ::close(rohr[1]);
    }
    ::close(seite);  // the reader's now
    if (schreibEnde == nullptr) {
        std::fprintf(stderr, "tarvix-check: no process for the results: %s\n", std::strerror(errno));
        if (leser > 0) warteAufLeser(leser);
        zulieferer.ende();
        return 2;
    }
    int status = batchLauf("-", jobs, host, konfiguration, schreibEnde);
    std::fclose(schreibEnde);
    if (warteAufLeser(leser) != 0) status = 2;
    zulieferer.ende();
    return status;
}

}  // namespace tarvix_core

#else

namespace tarvix_core {

// The Windows build has no fork: the reader would have to be a thread, and the compiler's win32
// thread model has no threads of the C++ library.
bool batchBerichteMoeglich() { return false; }

int batchLaufMitBerichten(const std::string& datei, int jobs, PluginHost& host, vemo::IniKonfiguration& konfiguration,
                          std::FILE* aus, const BerichtsEmpfaenger& empfaenger) {
    int status = batchLauf(datei, jobs, host, konfiguration, aus);
    if (empfaenger.abschluss && !empfaenger.abschluss()) status = 2;
    return status;
}

int dateienAlsBatch(const std::vector<std::string>&, FallAlsZeile, int, PluginHost&, vemo::IniKonfiguration&, std::FILE*,
                    bool, const BerichtsEmpfaenger&) {
    std::fprintf(stderr, "tarvix-check: several case files cannot go to worker processes in this build\n");
    return 2;
}

}  // namespace tarvix_core

#endif
