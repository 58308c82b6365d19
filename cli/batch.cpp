#include "cli/batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cli/fall_einlesen.h"
#include "cli/json_einlesen.h"
#include "cli/pruefung.h"
#include "cli/text_kodierung.h"

namespace tarvix_cli {

using nlohmann::ordered_json;

namespace {

std::string fehlerZeile(long zeile, const std::string& meldung) {
    ordered_json d;
    d["zeile"] = zeile;
    d["fehler"] = meldung;
    return d.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Lines of any length, with or without a final line end; "\r\n" counts as a line end.
class ZeilenLeser {
public:
    explicit ZeilenLeser(std::FILE* ein, bool crEntfernen = true) : ein_(ein), crEntfernen_(crEntfernen) {}
    ~ZeilenLeser() { std::free(puffer_); }
    ZeilenLeser(const ZeilenLeser&) = delete;
    ZeilenLeser& operator=(const ZeilenLeser&) = delete;

    bool naechste(std::string& zeile) {
        const ssize_t n = ::getline(&puffer_, &groesse_, ein_);
        if (n < 0) return false;
        std::size_t laenge = static_cast<std::size_t>(n);
        if (laenge > 0 && puffer_[laenge - 1] == '\n') --laenge;
        if (crEntfernen_ && laenge > 0 && puffer_[laenge - 1] == '\r') --laenge;
        zeile.assign(puffer_, laenge);
        return true;
    }
    bool fehlerhaft() const { return std::ferror(ein_) != 0; }

private:
    std::FILE* ein_;
    bool crEntfernen_;
    char* puffer_ = nullptr;
    std::size_t groesse_ = 0;
};

// The progress bar on standard error; drawn only when that is a terminal.
class Fortschritt {
public:
    explicit Fortschritt(std::FILE* ein) : aktiv_(::isatty(STDERR_FILENO) == 1) {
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

    void zeile(int status) {
        if (!aktiv_) return;
        ++fertig_;
        if (status == 1) ++fehlerhaft_;
        if (status == 2) ++unbrauchbar_;
        const auto jetzt = std::chrono::steady_clock::now();
        if (jetzt - zuletzt_ < std::chrono::milliseconds(100) && fertig_ != gesamt_) return;
        zuletzt_ = jetzt;
        zeichne();
    }

    void ende() {
        if (!aktiv_) return;
        if (gezeichnet_ != fertig_ || fertig_ == 0) zeichne();
        std::fputc('\n', stderr);
    }

private:
    void zeichne() {
        gezeichnet_ = fertig_;
        constexpr int kBreite = 30;
        if (gesamt_ > 0) {
            const int voll = static_cast<int>(kBreite * fertig_ / gesamt_);
            std::fprintf(stderr, "\r\033[K[%.*s%*s] %3ld%% %ld/%ld Fälle, %ld fehlerhaft, %ld unbrauchbar", voll,
                         "##############################", kBreite - voll, "", 100 * fertig_ / gesamt_, fertig_,
                         gesamt_, fehlerhaft_, unbrauchbar_);
        } else {
            std::fprintf(stderr, "\r\033[K%ld Fälle, %ld fehlerhaft, %ld unbrauchbar", fertig_, fehlerhaft_,
                         unbrauchbar_);
        }
        std::fflush(stderr);
    }

    bool aktiv_;
    long gesamt_ = 0;
    long fertig_ = 0, fehlerhaft_ = 0, unbrauchbar_ = 0;
    long gezeichnet_ = -1;  // lines done when last drawn
    std::chrono::steady_clock::time_point zuletzt_{};
};

bool schreibeZeile(std::FILE* aus, const std::string& json) {
    return std::fwrite(json.data(), 1, json.size(), aus) == json.size() && std::fputc('\n', aus) != EOF;
}

int einProzess(ZeilenLeser& leser, Fortschritt& fortschritt, PluginHost& host, vemo::IniKonfiguration& k,
               std::FILE* aus, long erste = 1) {
    int status = 0;
    std::string zeile;
    for (long nr = erste; leser.naechste(zeile); ++nr) {
        const ZeilenAusgang a = bearbeiteZeile(nr, zeile, host, k);
        if (!schreibeZeile(aus, a.json)) return 2;
        status = std::max(status, a.status);
        fortschritt.zeile(a.status);
    }
    return status;
}

// ---- worker processes ----
//
// Each worker gets lines as "N<TAB>text\n" over a socket and answers each with one line: the
// status digit followed by the JSON line. The parent hands out lines to the least busy worker and
// prints the answers in input order, so memory stays bounded by a few lines per worker.

constexpr std::size_t kProArbeiter = 4;

struct Arbeiter {
    pid_t pid = -1;
    int fd = -1;
    std::string ausgang;          // still to send
    std::string eingang;          // received, not yet a whole line
    std::deque<long> offen;       // line numbers sent, answer outstanding, in order
    std::deque<std::pair<int, std::string>> fertig;  // answers in order
};

[[noreturn]] void arbeiterSchleife(int fd, PluginHost& host, vemo::IniKonfiguration& k) {
    std::FILE* ein = ::fdopen(fd, "r");
    const int ausFd = ::dup(fd);
    if (ein == nullptr || ausFd < 0) ::_exit(3);
    ZeilenLeser leser(ein, false);  // the parent has taken the line end off already
    std::string zeile;
    while (leser.naechste(zeile)) {
        const auto tab = zeile.find('\t');
        const long nr = std::strtol(zeile.c_str(), nullptr, 10);
        const ZeilenAusgang a = bearbeiteZeile(nr, tab == std::string::npos ? std::string() : zeile.substr(tab + 1), host, k);
        std::string antwort = std::to_string(a.status) + a.json + "\n";
        const char* p = antwort.data();
        std::size_t rest = antwort.size();
        while (rest > 0) {
            const ssize_t n = ::send(ausFd, p, rest, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(3);
            p += n;
            rest -= static_cast<std::size_t>(n);
        }
    }
    ::_exit(0);
}

bool starte(Arbeiter& a, std::vector<Arbeiter>& alle, PluginHost& host, vemo::IniKonfiguration& k) {
    int paar[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, paar) != 0) return false;
    std::fflush(nullptr);  // nothing buffered may be written twice
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(paar[0]);
        ::close(paar[1]);
        return false;
    }
    if (pid == 0) {
        ::close(paar[0]);
        // Another worker's socket held open here would keep that worker from seeing its end.
        for (const Arbeiter& x : alle)
            if (x.fd >= 0) ::close(x.fd);
        arbeiterSchleife(paar[1], host, k);
    }
    ::close(paar[1]);
    a = Arbeiter();
    a.pid = pid;
    a.fd = paar[0];
    return true;
}

std::string endeText(pid_t pid) {
    int s = 0;
    if (::waitpid(pid, &s, 0) == pid) {
        if (WIFSIGNALED(s)) return "the worker process checking this line was ended by signal " + std::to_string(WTERMSIG(s));
        if (WIFEXITED(s)) return "the worker process checking this line ended with status " + std::to_string(WEXITSTATUS(s));
    }
    return "the worker process checking this line ended unexpectedly";
}

int mehrereProzesse(int jobs, ZeilenLeser& leser, Fortschritt& fortschritt, PluginHost& host,
                    vemo::IniKonfiguration& k, std::FILE* aus) {
    std::vector<Arbeiter> arbeiter(static_cast<std::size_t>(jobs));
    for (auto& a : arbeiter) {
        if (!starte(a, arbeiter, host, k)) {
            std::fprintf(stderr, "tarvix-check: cannot start a worker process: %s\n", std::strerror(errno));
            for (auto& x : arbeiter)
                if (x.fd >= 0) ::close(x.fd), ::waitpid(x.pid, nullptr, 0);
            return 2;
        }
    }
    int status = 0;
    bool eingabeEnde = false;
    long naechsteNr = 1;
    std::deque<std::size_t> reihenfolge;  // worker of each outstanding line, in input order
    std::string zeile;
    bool ausgabeOk = true;

    while (true) {
        // Hand out lines while some worker has room.
        while (!eingabeEnde) {
            auto frei = std::min_element(arbeiter.begin(), arbeiter.end(), [](const Arbeiter& a, const Arbeiter& b) {
                return (a.fd < 0 ? SIZE_MAX : a.offen.size()) < (b.fd < 0 ? SIZE_MAX : b.offen.size());
            });
            if (frei->fd < 0 || frei->offen.size() >= kProArbeiter) break;
            if (!leser.naechste(zeile)) {
                eingabeEnde = true;
                break;
            }
            frei->ausgang += std::to_string(naechsteNr) + "\t" + zeile + "\n";
            frei->offen.push_back(naechsteNr++);
            reihenfolge.push_back(static_cast<std::size_t>(frei - arbeiter.begin()));
        }
        // Print the answers that are due, in input order.
        while (!reihenfolge.empty() && !arbeiter[reihenfolge.front()].fertig.empty()) {
            auto& a = arbeiter[reihenfolge.front()];
            const auto [s, json] = std::move(a.fertig.front());
            a.fertig.pop_front();
            reihenfolge.pop_front();
            if (ausgabeOk && !schreibeZeile(aus, json)) ausgabeOk = false;
            status = std::max(status, s);
            fortschritt.zeile(s);
        }
        if (!ausgabeOk) break;
        if (eingabeEnde && reihenfolge.empty()) break;

        std::vector<pollfd> pfds;
        std::vector<std::size_t> wer;
        for (std::size_t i = 0; i < arbeiter.size(); ++i) {
            if (arbeiter[i].fd < 0) continue;
            short ereignisse = POLLIN;
            if (!arbeiter[i].ausgang.empty()) ereignisse |= POLLOUT;
            pfds.push_back({arbeiter[i].fd, ereignisse, 0});
            wer.push_back(i);
        }
        if (pfds.empty()) break;
        std::fflush(aus);
        if (::poll(pfds.data(), pfds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t j = 0; j < pfds.size(); ++j) {
            Arbeiter& a = arbeiter[wer[j]];
            bool zuEnde = false;
            if ((pfds[j].revents & POLLOUT) && !a.ausgang.empty()) {
                const ssize_t n = ::send(a.fd, a.ausgang.data(), a.ausgang.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) a.ausgang.erase(0, static_cast<std::size_t>(n));
                // A failed send shows up as the end of the worker's answers below.
            }
            if (pfds[j].revents & (POLLIN | POLLHUP | POLLERR)) {
                char puffer[65536];
                const ssize_t n = ::recv(a.fd, puffer, sizeof puffer, MSG_DONTWAIT);
                if (n > 0) {
                    a.eingang.append(puffer, static_cast<std::size_t>(n));
                    std::size_t p;
                    while ((p = a.eingang.find('\n')) != std::string::npos) {
                        if (p > 0 && !a.offen.empty()) {
                            const int s = a.eingang[0] - '0';
                            a.fertig.emplace_back(s < 0 || s > 2 ? 2 : s, a.eingang.substr(1, p - 1));
                            a.offen.pop_front();
                        }
                        a.eingang.erase(0, p + 1);
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    zuEnde = true;
                }
            }
            if (zuEnde) {
                // The worker is gone: its outstanding lines get their error line, and a new
                // worker takes its place while input remains.
                ::close(a.fd);
                a.fd = -1;
                const std::string grund = endeText(a.pid);
                for (long nr : a.offen) a.fertig.emplace_back(2, fehlerZeile(nr, grund));
                a.offen.clear();
                a.ausgang.clear();
                a.eingang.clear();
                if (!eingabeEnde) {
                    auto fertig = std::move(a.fertig);
                    if (starte(a, arbeiter, host, k)) a.fertig = std::move(fertig);
                    else a.fertig = std::move(fertig), a.fd = -1;
                }
            }
        }
    }
    for (auto& a : arbeiter) {
        if (a.fd < 0) continue;
        ::close(a.fd);
        ::waitpid(a.pid, nullptr, 0);
    }
    if (!ausgabeOk) return 2;
    // No worker could be started again: the rest of the input is checked here, so no line is lost.
    if (!eingabeEnde) status = std::max(status, einProzess(leser, fortschritt, host, k, aus, naechsteNr));
    return status;
}

}  // namespace

ZeilenAusgang bearbeiteZeile(long zeile, const std::string& text, PluginHost& host, vemo::IniKonfiguration& k) {
    if (text.find_first_not_of(" \t") == std::string::npos) return {2, fehlerZeile(zeile, "empty line")};
    try {
        const Falldaten daten = leseFall(leseJson(text));
        const auto e = pruefe(host, k, daten);
        return {e->ergebnis == 0 ? 0 : 1,
                ergebnisDokument(*e, zeile).dump(-1, ' ', false, ordered_json::error_handler_t::replace)};
    } catch (const JsonFehler& f) {
        const std::string wo = f.spalte() > 0 ? "column " + std::to_string(f.spalte()) + ": " : std::string();
        return {2, fehlerZeile(zeile, wo + f.what())};
    } catch (const EingabeFehler& f) {
        return {2, fehlerZeile(zeile, f.what())};
    } catch (const NichtRegistriert& f) {
        return {2, fehlerZeile(zeile, f.what())};
    } catch (const vemo::KonfigurationsFehler& f) {
        return {2, fehlerZeile(zeile, std::string("the configuration could not be saved: ") + f.what())};
    } catch (const std::exception& f) {
        return {2, fehlerZeile(zeile, std::string("the check stopped with an error: ") + fuerMeldung(f.what(), 200))};
    } catch (...) {
        return {2, fehlerZeile(zeile, "the check stopped with an unknown error")};
    }
}

int batchLauf(const std::string& datei, int jobs, PluginHost& host, vemo::IniKonfiguration& k, std::FILE* aus) {
    const bool stdinLesen = datei == "-";
    std::FILE* ein = stdinLesen ? stdin : std::fopen(datei.c_str(), "rb");
    const std::string name = stdinLesen ? "<stdin>" : fuerMeldung(datei, 400);
    if (ein == nullptr) {
        std::fprintf(stderr, "tarvix-check: %s: cannot be read: %s\n", name.c_str(), std::strerror(errno));
        return 2;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> schliesser(stdinLesen ? nullptr : ein, std::fclose);
    Fortschritt fortschritt(ein);
    ZeilenLeser leser(ein);
    int status = jobs > 1 ? mehrereProzesse(jobs, leser, fortschritt, host, k, aus)
                          : einProzess(leser, fortschritt, host, k, aus);
    fortschritt.ende();
    if (leser.fehlerhaft()) {
        std::fprintf(stderr, "tarvix-check: %s: cannot be read: %s\n", name.c_str(), std::strerror(errno));
        status = 2;
    }
    if (std::fflush(aus) != 0 || std::ferror(aus)) {
        std::fprintf(stderr, "tarvix-check: cannot write the results: %s\n", std::strerror(errno));
        status = 2;
    }
    return status;
}

}  // namespace tarvix_cli
