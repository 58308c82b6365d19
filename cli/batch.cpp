#include "cli/batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <sys/stat.h>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cli/fall_einlesen.h"
#include "cli/json_einlesen.h"
#include "cli/plugin_loader.h"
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

std::string zuLangText() {
    return "the line is longer than " + std::to_string(kHoechsteFallGroesse) + " bytes, more than a case may have";
}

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
    std::fprintf(stderr, "\r%-79s", text);
#else
    std::fprintf(stderr, "\r\033[K%s", text);
#endif
    std::fflush(stderr);
}

// The progress bar on standard error; drawn only when that is a terminal.
class Fortschritt {
public:
    explicit Fortschritt(std::FILE* ein) : aktiv_(stderrIstTerminal()) {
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
        char text[200];
        if (gesamt_ > 0) {
            const int voll = static_cast<int>(kBreite * fertig_ / gesamt_);
            std::snprintf(text, sizeof text, "[%.*s%*s] %3ld%% %ld/%ld Fälle, %ld fehlerhaft, %ld unbrauchbar", voll,
                          "##############################", kBreite - voll, "", 100 * fertig_ / gesamt_, fertig_,
                          gesamt_, fehlerhaft_, unbrauchbar_);
        } else {
            std::snprintf(text, sizeof text, "%ld Fälle, %ld fehlerhaft, %ld unbrauchbar", fertig_, fehlerhaft_,
                          unbrauchbar_);
        }
        statusZeile(text);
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
    bool zuLang = false;
    for (long nr = erste; leser.naechste(zeile, zuLang); ++nr) {
        const ZeilenAusgang a = zuLang ? ZeilenAusgang{2, fehlerZeile(nr, zuLangText())} : bearbeiteZeile(nr, zeile, host, k);
        if (!schreibeZeile(aus, a.json)) return 2;
        status = std::max(status, a.status);
        fortschritt.zeile(a.status);
    }
    return status;
}

// ---- worker processes ----
//
// Each worker gets lines as "N<TAB>text\n" and answers each with one line: the status digit
// followed by the JSON line. The parent hands out lines to the least busy worker and prints the
// answers in input order, so memory stays bounded by a few lines per worker. On Linux a worker is
// a forked copy talking over a socket pair; on Windows it is a new run of this program, started
// with the same command line and told by kArbeiterMarke to serve its standard input and output,
// which are one end of a named pipe.

// Lines in flight per worker: enough that a worker never waits for its next line while its
// answers are on their way back.
constexpr std::size_t kProArbeiter = 8;

// The answer line of a worker to one line "N<TAB>text".
std::string antwortAuf(const std::string& zeile, PluginHost& host, vemo::IniKonfiguration& k) {
    const auto tab = zeile.find('\t');
    const long nr = std::strtol(zeile.c_str(), nullptr, 10);
    const ZeilenAusgang a = bearbeiteZeile(nr, tab == std::string::npos ? std::string() : zeile.substr(tab + 1), host, k);
    return std::to_string(a.status) + a.json + "\n";
}

#if defined(_WIN32)

const char* const kArbeiterMarke = "TARVIX_CHECK_ARBEITER";

// The parent's end of one worker's pipe. It lives on the heap so that the addresses of its
// overlapped operations stay put while Windows works on them.
struct Kanal {
    HANDLE rohr = INVALID_HANDLE_VALUE;
    HANDLE prozess = nullptr;
    ULONG_PTR kennung = 0;  // completion key of this run of the worker
    OVERLAPPED lesen{}, schreiben{};
    bool liest = false, schreibt = false;
    bool ende = false;  // the pipe is closed at the other end
    std::vector<char> lesePuffer = std::vector<char>(65536);
    std::string unterwegs;  // the bytes of the pending write

    Kanal() {
        lesen.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        schreiben.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ~Kanal() {
        schliesse();
        if (prozess != nullptr) ::CloseHandle(prozess);
        if (lesen.hEvent != nullptr) ::CloseHandle(lesen.hEvent);
        if (schreiben.hEvent != nullptr) ::CloseHandle(schreiben.hEvent);
    }
    Kanal(const Kanal&) = delete;
    Kanal& operator=(const Kanal&) = delete;

    // Cancels what is pending and waits until Windows is done with the buffers; completions still
    // queued for this run carry its old key and are ignored.
    void schliesse() {
        if (rohr == INVALID_HANDLE_VALUE) return;
        if (liest || schreibt) ::CancelIoEx(rohr, nullptr);
        DWORD n = 0;
        if (liest) ::GetOverlappedResult(rohr, &lesen, &n, TRUE);
        if (schreibt) ::GetOverlappedResult(rohr, &schreiben, &n, TRUE);
        liest = schreibt = false;
        ::CloseHandle(rohr);
        rohr = INVALID_HANDLE_VALUE;
    }
};

struct Prozess {
    std::unique_ptr<Kanal> kanal;
};

// All pipes report to one completion port: unlike a wait for events it takes any number of workers.
HANDLE anschluss = nullptr;
ULONG_PTR letzteKennung = 0;
DWORD startFehlerNummer = 0;

std::string programmDatei() {
    std::vector<char> puffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
        if (n == 0) return std::string();
        if (n < puffer.size()) return std::string(puffer.data(), n);
        puffer.resize(puffer.size() * 2);
    }
}

#else

struct Prozess {
    pid_t pid = -1;
    int fd = -1;
};

#endif

struct Arbeiter {
    Prozess p;
    std::string ausgang;          // still to send
    std::string eingang;          // received, not yet a whole line
    std::deque<long> offen;       // line numbers sent, answer outstanding, in order
    std::deque<std::pair<int, std::string>> fertig;  // answers in order
};

#if defined(_WIN32)

bool laeuft(const Arbeiter& a) { return a.p.kanal != nullptr && a.p.kanal->rohr != INVALID_HANDLE_VALUE; }

// The worker's side: answers the lines of standard input on standard output until its end.
int arbeiterSchleife(PluginHost& host, vemo::IniKonfiguration& k) {
    ZeilenLeser leser(stdin, false);  // the parent has taken the line end off already
    std::string zeile;
    while (leser.naechste(zeile)) {
        const std::string antwort = antwortAuf(zeile, host, k);
        if (std::fwrite(antwort.data(), 1, antwort.size(), stdout) != antwort.size() || std::fflush(stdout) != 0) return 3;
    }
    return 0;
}

bool starte(Arbeiter& a, std::vector<Arbeiter>&, PluginHost&, vemo::IniKonfiguration&) {
    if (anschluss == nullptr) {
        anschluss = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        if (anschluss == nullptr) {
            startFehlerNummer = ::GetLastError();
            return false;
        }
    }
    auto kanal = std::make_unique<Kanal>();
    if (kanal->lesen.hEvent == nullptr || kanal->schreiben.hEvent == nullptr) {
        startFehlerNummer = ::GetLastError();
        return false;
    }
    static unsigned long nummer = 0;
    const std::string name = "\\\\.\\pipe\\tarvix-check-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(++nummer);
    kanal->rohr = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    if (kanal->rohr == INVALID_HANDLE_VALUE) {
        startFehlerNummer = ::GetLastError();
        return false;
    }
    // The worker's standard input and output: two inheritable handles of the other end.
    SECURITY_ATTRIBUTES vererbbar{sizeof vererbbar, nullptr, TRUE};
    HANDLE ein = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &vererbbar, OPEN_EXISTING, 0, nullptr);
    HANDLE aus = nullptr, fehler = nullptr;
    const HANDLE selbst = ::GetCurrentProcess();
    const HANDLE stderrHandle = ::GetStdHandle(STD_ERROR_HANDLE);
    bool ok = ein != INVALID_HANDLE_VALUE && ::DuplicateHandle(selbst, ein, selbst, &aus, 0, TRUE, DUPLICATE_SAME_ACCESS);
    // Log lines of the worker go where the parent's go.
    if (ok && stderrHandle != nullptr && stderrHandle != INVALID_HANDLE_VALUE)
        ::DuplicateHandle(selbst, stderrHandle, selbst, &fehler, 0, TRUE, DUPLICATE_SAME_ACCESS);
    PROCESS_INFORMATION pi{};
    if (ok) {
        const std::string programm = programmDatei();
        const char* befehl = ::GetCommandLineA();
        std::vector<char> zeile(befehl, befehl + std::strlen(befehl) + 1);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = ein;
        si.hStdOutput = aus;
        si.hStdError = fehler;
        ::SetEnvironmentVariableA(kArbeiterMarke, "1");
        ok = !programm.empty() && ::CreateProcessA(programm.c_str(), zeile.data(), nullptr, nullptr, TRUE,
                                                   CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
        if (!ok) startFehlerNummer = ::GetLastError();
        ::SetEnvironmentVariableA(kArbeiterMarke, nullptr);
    } else {
        startFehlerNummer = ::GetLastError();
    }
    // Only the worker may hold the other end: its end of input shows as the pipe's end here.
    for (HANDLE h : {ein, aus, fehler})
        if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    if (!ok) return false;
    ::CloseHandle(pi.hThread);
    kanal->prozess = pi.hProcess;
    kanal->kennung = ++letzteKennung;
    if (::CreateIoCompletionPort(kanal->rohr, anschluss, kanal->kennung, 0) == nullptr) {
        startFehlerNummer = ::GetLastError();
        ::TerminateProcess(kanal->prozess, 3);
        return false;
    }
    a = Arbeiter();
    a.p.kanal = std::move(kanal);
    return true;
}

std::string startFehler() { return windowsFehlerText(startFehlerNummer); }

std::string beende(Arbeiter& a) {
    Kanal& k = *a.p.kanal;
    k.schliesse();
    DWORD status = 0;
    std::string grund = "the worker process checking this line ended unexpectedly";
    if (::WaitForSingleObject(k.prozess, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(k.prozess, &status)) {
        char text[100];
        // Exit codes from 0xC0000000 on are exceptions such as an access violation.
        if ((status & 0xC0000000u) == 0xC0000000u)
            std::snprintf(text, sizeof text, "the worker process checking this line was ended by exception 0x%08lX",
                          static_cast<unsigned long>(status));
        else
            std::snprintf(text, sizeof text, "the worker process checking this line ended with status %lu",
                          static_cast<unsigned long>(status));
        grund = text;
    }
    a.p.kanal.reset();
    return grund;
}

void schliesse(Arbeiter& a) {
    Kanal& k = *a.p.kanal;
    k.schliesse();  // the worker reads the end of its input and ends
    ::WaitForSingleObject(k.prozess, INFINITE);
    a.p.kanal.reset();
}

bool beginneLesen(Kanal& k) {
    k.lesen.Offset = k.lesen.OffsetHigh = 0;
    if (::ReadFile(k.rohr, k.lesePuffer.data(), static_cast<DWORD>(k.lesePuffer.size()), nullptr, &k.lesen) ||
        ::GetLastError() == ERROR_IO_PENDING)
        return k.liest = true;
    return false;
}

bool beginneSchreiben(Kanal& k) {
    k.schreiben.Offset = k.schreiben.OffsetHigh = 0;
    if (::WriteFile(k.rohr, k.unterwegs.data(), static_cast<DWORD>(k.unterwegs.size()), nullptr, &k.schreiben) ||
        ::GetLastError() == ERROR_IO_PENDING)
        return k.schreibt = true;
    return false;
}

// One step of the exchange with the workers: starts what can be sent and read, waits for one
// completion and takes it in. Collects the workers whose pipe has ended; false when nothing is
// left to wait for.
bool uebertrage(std::vector<Arbeiter>& arbeiter, std::vector<std::size_t>& zuEnde, std::FILE* aus) {
    std::fflush(aus);
    bool irgendeiner = false;
    for (std::size_t i = 0; i < arbeiter.size(); ++i) {
        Arbeiter& a = arbeiter[i];
        if (!laeuft(a)) continue;
        irgendeiner = true;
        Kanal& k = *a.p.kanal;
        if (!k.schreibt && !a.ausgang.empty()) {
            k.unterwegs.swap(a.ausgang);
            a.ausgang.clear();
            // A failed write shows up as the end of the worker's answers.
            if (!beginneSchreiben(k)) k.unterwegs.clear();
        }
        if (!k.liest && !k.ende && !beginneLesen(k)) k.ende = true;
        if (k.ende) zuEnde.push_back(i);
    }
    if (!zuEnde.empty()) return true;
    if (!irgendeiner) return false;

    DWORD n = 0;
    ULONG_PTR kennung = 0;
    OVERLAPPED* ov = nullptr;
    const bool ok = ::GetQueuedCompletionStatus(anschluss, &n, &kennung, &ov, INFINITE) != 0;
    if (ov == nullptr) return false;  // the port itself failed
    for (std::size_t i = 0; i < arbeiter.size(); ++i) {
        Arbeiter& a = arbeiter[i];
        if (!laeuft(a) || a.p.kanal->kennung != kennung) continue;
        Kanal& k = *a.p.kanal;
        if (ov == &k.lesen) {
            k.liest = false;
            if (!ok) {
                k.ende = true;
                zuEnde.push_back(i);
            } else {
                a.eingang.append(k.lesePuffer.data(), n);
            }
        } else if (ov == &k.schreiben) {
            k.schreibt = false;
            // What was not written goes out first next time.
            if (ok && n < k.unterwegs.size()) a.ausgang.insert(0, k.unterwegs, n, std::string::npos);
            k.unterwegs.clear();
        }
        break;
    }
    return true;
}

#else

bool laeuft(const Arbeiter& a) { return a.p.fd >= 0; }

[[noreturn]] void arbeiterSchleife(int fd, PluginHost& host, vemo::IniKonfiguration& k) {
    std::FILE* ein = ::fdopen(fd, "r");
    const int ausFd = ::dup(fd);
    if (ein == nullptr || ausFd < 0) ::_exit(3);
    ZeilenLeser leser(ein, false);  // the parent has taken the line end off already
    // Answers go back a few at a time, each piece waking the parent once; a piece leaves at once
    // when no further line is waiting, so no finished answer waits for the next line.
    std::string zeile, antworten;
    std::size_t gesammelt = 0;
    const auto sende = [&] {
        const char* p = antworten.data();
        std::size_t rest = antworten.size();
        while (rest > 0) {
            const ssize_t n = ::send(ausFd, p, rest, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(3);
            p += n;
            rest -= static_cast<std::size_t>(n);
        }
        antworten.clear();
        gesammelt = 0;
    };
    while (leser.naechste(zeile)) {
        antworten += antwortAuf(zeile, host, k);
        if (++gesammelt >= kProArbeiter / 2 || antworten.size() >= (1u << 16) || !leser.weitereBereit()) sende();
    }
    sende();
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
            if (x.p.fd >= 0) ::close(x.p.fd);
        arbeiterSchleife(paar[1], host, k);
    }
    ::close(paar[1]);
    a = Arbeiter();
    a.p.pid = pid;
    a.p.fd = paar[0];
    return true;
}

std::string startFehler() { return std::strerror(errno); }

std::string endeText(pid_t pid) {
    int s = 0;
    if (::waitpid(pid, &s, 0) == pid) {
        if (WIFSIGNALED(s)) return "the worker process checking this line was ended by signal " + std::to_string(WTERMSIG(s));
        if (WIFEXITED(s)) return "the worker process checking this line ended with status " + std::to_string(WEXITSTATUS(s));
    }
    return "the worker process checking this line ended unexpectedly";
}

std::string beende(Arbeiter& a) {
    ::close(a.p.fd);
    a.p.fd = -1;
    return endeText(a.p.pid);
}

void schliesse(Arbeiter& a) {
    ::close(a.p.fd);
    a.p.fd = -1;
    ::waitpid(a.p.pid, nullptr, 0);
}

// One step of the exchange with the workers: waits until a socket can be written or read and
// does so. Collects the workers whose socket has ended; false when nothing is left to wait for or
// waiting failed.
bool uebertrage(std::vector<Arbeiter>& arbeiter, std::vector<std::size_t>& zuEnde, std::FILE* aus) {
    std::vector<pollfd> pfds;
    std::vector<std::size_t> wer;
    for (std::size_t i = 0; i < arbeiter.size(); ++i) {
        if (!laeuft(arbeiter[i])) continue;
        short ereignisse = POLLIN;
        if (!arbeiter[i].ausgang.empty()) ereignisse |= POLLOUT;
        pfds.push_back({arbeiter[i].p.fd, ereignisse, 0});
        wer.push_back(i);
    }
    if (pfds.empty()) return false;
    // The results printed so far go out only when there is nothing to do but wait: under load the
    // output leaves in large pieces, and a reader of a slow batch still sees every result at once.
    int bereit = ::poll(pfds.data(), pfds.size(), 0);
    if (bereit == 0) {
        std::fflush(aus);
        bereit = ::poll(pfds.data(), pfds.size(), -1);
    }
    if (bereit < 0) return errno == EINTR;
    for (std::size_t j = 0; j < pfds.size(); ++j) {
        Arbeiter& a = arbeiter[wer[j]];
        if ((pfds[j].revents & POLLOUT) && !a.ausgang.empty()) {
            const ssize_t n = ::send(a.p.fd, a.ausgang.data(), a.ausgang.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) a.ausgang.erase(0, static_cast<std::size_t>(n));
            // A failed send shows up as the end of the worker's answers below.
        }
        if (pfds[j].revents & (POLLIN | POLLHUP | POLLERR)) {
            // Straight into the worker's input, as much as has come.
            for (;;) {
                const std::size_t alt = a.eingang.size();
                a.eingang.resize(alt + 65536);
                const ssize_t n = ::recv(a.p.fd, a.eingang.data() + alt, 65536, MSG_DONTWAIT);
                a.eingang.resize(alt + (n > 0 ? static_cast<std::size_t>(n) : 0));
                if (n > 0) continue;
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) zuEnde.push_back(wer[j]);
                break;
            }
        }
    }
    return true;
}

#endif

int mehrereProzesse(int jobs, ZeilenLeser& leser, Fortschritt& fortschritt, PluginHost& host,
                    vemo::IniKonfiguration& k, std::FILE* aus) {
    std::vector<Arbeiter> arbeiter(static_cast<std::size_t>(jobs));
    for (auto& a : arbeiter) {
        if (!starte(a, arbeiter, host, k)) {
            std::fprintf(stderr, "tarvix-check: cannot start a worker process: %s\n", startFehler().c_str());
            for (auto& x : arbeiter)
                if (laeuft(x)) schliesse(x);
            return 2;
        }
    }
    int status = 0;
    bool eingabeEnde = false;
    long naechsteNr = 1;
    // The worker of each outstanding line, in input order; kSelbst for a line the parent answered
    // itself (one too long to be a case), whose answer waits in selbst.
    constexpr std::size_t kSelbst = SIZE_MAX;
    std::deque<std::size_t> reihenfolge;
    std::deque<std::pair<int, std::string>> selbst;
    std::string zeile;
    bool zuLang = false;
    bool ausgabeOk = true;

    while (true) {
        // Hand out lines while some worker has room.
        while (!eingabeEnde) {
            auto frei = std::min_element(arbeiter.begin(), arbeiter.end(), [](const Arbeiter& a, const Arbeiter& b) {
                return (laeuft(a) ? a.offen.size() : SIZE_MAX) < (laeuft(b) ? b.offen.size() : SIZE_MAX);
            });
            if (!laeuft(*frei) || frei->offen.size() >= kProArbeiter) break;
            if (!leser.naechste(zeile, zuLang)) {
                eingabeEnde = true;
                break;
            }
            if (zuLang) {
                selbst.emplace_back(2, fehlerZeile(naechsteNr++, zuLangText()));
                reihenfolge.push_back(kSelbst);
                continue;
            }
            frei->ausgang += std::to_string(naechsteNr) + "\t" + zeile + "\n";
            frei->offen.push_back(naechsteNr++);
            reihenfolge.push_back(static_cast<std::size_t>(frei - arbeiter.begin()));
        }
        // Print the answers that are due, in input order.
        while (!reihenfolge.empty() &&
               (reihenfolge.front() == kSelbst || !arbeiter[reihenfolge.front()].fertig.empty())) {
            auto& quelle = reihenfolge.front() == kSelbst ? selbst : arbeiter[reihenfolge.front()].fertig;
            const auto [s, json] = std::move(quelle.front());
            quelle.pop_front();
            reihenfolge.pop_front();
            if (ausgabeOk && !schreibeZeile(aus, json)) ausgabeOk = false;
            status = std::max(status, s);
            fortschritt.zeile(s);
        }
        if (!ausgabeOk) break;
        if (eingabeEnde && reihenfolge.empty()) break;

        std::vector<std::size_t> zuEnde;
        if (!uebertrage(arbeiter, zuEnde, aus)) break;
        for (Arbeiter& a : arbeiter) {
            // Every whole answer taken out, then what they took cut off once.
            std::size_t anfang = 0, p;
            while ((p = a.eingang.find('\n', anfang)) != std::string::npos) {
                if (p > anfang && !a.offen.empty()) {
                    const int s = a.eingang[anfang] - '0';
                    a.fertig.emplace_back(s < 0 || s > 2 ? 2 : s, a.eingang.substr(anfang + 1, p - anfang - 1));
                    a.offen.pop_front();
                }
                anfang = p + 1;
            }
            a.eingang.erase(0, anfang);
        }
        for (std::size_t i : zuEnde) {
            // The worker is gone: its outstanding lines get their error line, and a new worker
            // takes its place while input remains.
            Arbeiter& a = arbeiter[i];
            const std::string grund = beende(a);
            for (long nr : a.offen) a.fertig.emplace_back(2, fehlerZeile(nr, grund));
            a.offen.clear();
            a.ausgang.clear();
            a.eingang.clear();
            if (!eingabeEnde) {
                auto fertig = std::move(a.fertig);
                starte(a, arbeiter, host, k);
                a.fertig = std::move(fertig);
            }
        }
    }
    for (auto& a : arbeiter)
        if (laeuft(a)) schliesse(a);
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
        return {e->ergebnis == 0 ? 0 : 1, ergebnisZeile(*e, zeile)};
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
#if defined(_WIN32)
    // A worker started by mehrereProzesse: the same command line, its lines from the parent.
    if (const char* marke = std::getenv(kArbeiterMarke); marke != nullptr && std::strcmp(marke, "1") == 0) {
        ::SetEnvironmentVariableA(kArbeiterMarke, nullptr);
        return arbeiterSchleife(host, k);
    }
#endif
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
    // Results go out in large pieces; the reader sends them on whenever it would wait for input.
    if (aus == stdout) std::setvbuf(aus, nullptr, _IOFBF, 1 << 16);
    leser.ausgabeVorDemWarten(aus);
    int status = jobs > 1 ? mehrereProzesse(jobs, leser, fortschritt, host, k, aus)
                          : einProzess(leser, fortschritt, host, k, aus);
    fortschritt.ende();
    if (leser.fehlerhaft()) {
        std::fprintf(stderr, "tarvix-check: %s: cannot be read: %s\n", name.c_str(),
                     std::strerror(leser.fehler() != 0 ? leser.fehler() : EIO));
        status = 2;
    }
    if (std::fflush(aus) != 0 || std::ferror(aus)) {
        std::fprintf(stderr, "tarvix-check: cannot write the results: %s\n", std::strerror(errno));
        status = 2;
    }
    return status;
}

}  // namespace tarvix_cli
