// Worker processes of batch mode on Windows: new runs of this program over named pipes.
#if defined(_WIN32)

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <windows.h>

#include "core/batch_internal.h"
#include "core/library_loader.h"
#include "core/text_encoding.h"

namespace tarvix_core {

namespace {

// Worker processes on Windows.
//
// Each worker gets lines as "N<TAB>text\n" and answers each with one line: the status digit
// followed by the JSON line. The parent hands out lines to the least busy worker and prints the
// answers in input order, so memory stays bounded by a few lines per worker. A worker is a new
// run of this program, started with the same command line and told by kArbeiterMarke to serve
// its standard input and output, which are one end of a named pipe.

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


struct Arbeiter {
    Prozess p;
    std::string ausgang;          // still to send
    std::string eingang;          // received, not yet a whole line
    std::deque<long> offen;       // line numbers sent, answer outstanding, in order
    std::deque<std::pair<int, std::string>> fertig;  // answers in order
};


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

}  // namespace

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

bool istArbeiterLauf() {
    const char* marke = std::getenv(kArbeiterMarke);
    if (marke == nullptr || std::strcmp(marke, "1") != 0) return false;
    ::SetEnvironmentVariableA(kArbeiterMarke, nullptr);
    return true;
}

int arbeiterLauf(PluginHost& host, vemo::IniKonfiguration& k) { return arbeiterSchleife(host, k); }

}  // namespace tarvix_core

#endif
