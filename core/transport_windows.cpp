// The transport of batch mode on Windows: a worker is a new run of this program, its standard
// input and output one end of a named pipe of its own.
#if defined(_WIN32)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <windows.h>

#include "core/library_loader.h"
#include "core/line_reader.h"
#include "core/worker_protocol.h"
#include "core/worker_transport.h"

namespace tarvix_core {

namespace {

// The worker is started with the same command line and told by kArbeiterMarke in its environment
// to serve its standard input and output. All pipes report to one completion port: unlike a wait
// for events it takes any number of workers.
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

// Starts a worker on a new named pipe; null when it cannot (startFehlerNummer says why).
std::unique_ptr<Kanal> starteKanal() {
    if (anschluss == nullptr) {
        anschluss = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        if (anschluss == nullptr) {
            startFehlerNummer = ::GetLastError();
            return nullptr;
        }
    }
    auto kanal = std::make_unique<Kanal>();
    if (kanal->lesen.hEvent == nullptr || kanal->schreiben.hEvent == nullptr) {
        startFehlerNummer = ::GetLastError();
        return nullptr;
    }
    static unsigned long nummer = 0;
    const std::string name =
        "\\\\.\\pipe\\tarvix-check-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++nummer);
    kanal->rohr =
        ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    if (kanal->rohr == INVALID_HANDLE_VALUE) {
        startFehlerNummer = ::GetLastError();
        return nullptr;
    }
    // The worker's standard input and output: two inheritable handles of the other end.
    SECURITY_ATTRIBUTES vererbbar{sizeof vererbbar, nullptr, TRUE};
    HANDLE ein = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &vererbbar, OPEN_EXISTING, 0, nullptr);
    HANDLE aus = nullptr, fehler = nullptr;
    const HANDLE selbst = ::GetCurrentProcess();
    const HANDLE stderrHandle = ::GetStdHandle(STD_ERROR_HANDLE);
    bool ok =
        ein != INVALID_HANDLE_VALUE && ::DuplicateHandle(selbst, ein, selbst, &aus, 0, TRUE, DUPLICATE_SAME_ACCESS);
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
    if (!ok) return nullptr;
    ::CloseHandle(pi.hThread);
    kanal->prozess = pi.hProcess;
    kanal->kennung = ++letzteKennung;
    if (::CreateIoCompletionPort(kanal->rohr, anschluss, kanal->kennung, 0) == nullptr) {
        startFehlerNummer = ::GetLastError();
        ::TerminateProcess(kanal->prozess, 3);
        return nullptr;
    }
    return kanal;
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

class WindowsTransport : public ArbeiterTransport {
public:
    ~WindowsTransport() override { schliesseAlle(); }

    bool starte(std::size_t i) override {
        if (i >= plaetze_.size()) plaetze_.resize(i + 1);
        std::unique_ptr<Kanal> kanal = starteKanal();
        if (kanal == nullptr) return false;
        plaetze_[i] = Platz();
        plaetze_[i].kanal = std::move(kanal);
        if (!beginneLesen(*plaetze_[i].kanal)) plaetze_[i].kanal->ende = true;
        return true;
    }

    std::string startFehler() override { return windowsFehlerText(startFehlerNummer); }

    void sende(std::size_t i, const char* bytes, std::size_t n) override {
        Platz& p = plaetze_[i];
        if (p.kanal == nullptr || p.kanal->ende) return;
        p.ausgang.append(bytes, n);
        schiebe(p);
    }

    void warte(int, long ms, std::vector<TransportEreignis>& ereignisse) override {
        kopien_.clear();
        // A worker whose pipe has ended is reported at once.
        bool irgendeiner = false;
        for (std::size_t i = 0; i < plaetze_.size(); ++i) {
            Platz& p = plaetze_[i];
            if (p.kanal == nullptr || p.gemeldet) continue;
            irgendeiner = true;
            if (p.kanal->ende && !p.kanal->liest) {
                p.gemeldet = true;
                TransportEreignis e;
                e.arbeiter = i;
                e.ende = true;
                ereignisse.push_back(std::move(e));
            }
        }
        if (!ereignisse.empty() || (!irgendeiner && ms < 0)) return;
        DWORD n = 0;
        ULONG_PTR kennung = 0;
        OVERLAPPED* ov = nullptr;
        const bool ok =
            ::GetQueuedCompletionStatus(anschluss, &n, &kennung, &ov, ms < 0 ? INFINITE : static_cast<DWORD>(ms)) != 0;
        if (ov == nullptr) return;  // the time is up (or the port failed)
        for (std::size_t i = 0; i < plaetze_.size(); ++i) {
            Platz& p = plaetze_[i];
            if (p.kanal == nullptr || p.kanal->kennung != kennung) continue;
            Kanal& k = *p.kanal;
            if (ov == &k.lesen) {
                k.liest = false;
                if (!ok) {
                    k.ende = true;
                } else {
                    TransportEreignis e;
                    e.arbeiter = i;
                    // The next read goes into the same buffer at once: the event keeps a copy.
                    kopien_.emplace_back(k.lesePuffer.data(), n);
                    e.daten = kopien_.back();
                    ereignisse.push_back(std::move(e));
                    if (!beginneLesen(k)) k.ende = true;
                }
                if (k.ende && !p.gemeldet) {
                    p.gemeldet = true;
                    TransportEreignis e;
                    e.arbeiter = i;
                    e.ende = true;
                    ereignisse.push_back(std::move(e));
                }
            } else if (ov == &k.schreiben) {
                k.schreibt = false;
                // What was not written goes out first next time.
                if (ok && n < k.unterwegs.size()) p.ausgang.insert(0, k.unterwegs, n, std::string::npos);
                k.unterwegs.clear();
                schiebe(p);
            }
            break;
        }
    }

    void beende(std::size_t i) override {
        if (i < plaetze_.size() && plaetze_[i].kanal != nullptr) ::TerminateProcess(plaetze_[i].kanal->prozess, 1);
    }

    std::string abschluss(std::size_t i, int& signal) override {
        signal = 0;  // Windows ends a process by an exception code, given in the reason
        Platz& p = plaetze_[i];
        std::string grund = "the worker process checking this line ended unexpectedly";
        if (p.kanal == nullptr) return grund;
        Kanal& k = *p.kanal;
        k.schliesse();
        DWORD status = 0;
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
        entferneArbeiterDumpOrdner(static_cast<long>(::GetProcessId(k.prozess)));
        p = Platz();
        return grund;
    }

    void schliesseAlle() override {
        // A worker reads the end of its input and ends.
        for (Platz& p : plaetze_)
            if (p.kanal != nullptr) p.kanal->schliesse();
        for (Platz& p : plaetze_) {
            if (p.kanal == nullptr) continue;
            ::WaitForSingleObject(p.kanal->prozess, INFINITE);
            p = Platz();
        }
    }

    long jetztMs() override { return static_cast<long>(::GetTickCount64()); }

private:
    struct Platz {
        std::unique_ptr<Kanal> kanal;
        std::string ausgang;    // still to send
        bool gemeldet = false;  // its end was reported
    };

    static void schiebe(Platz& p) {
        Kanal& k = *p.kanal;
        if (k.schreibt || p.ausgang.empty() || k.ende) return;
        k.unterwegs.swap(p.ausgang);
        p.ausgang.clear();
        // A failed write shows up as the end of the worker's answers.
        if (!beginneSchreiben(k)) k.unterwegs.clear();
    }

    std::vector<Platz> plaetze_;
    std::deque<std::string> kopien_;  // the bytes of this wait's events
};

}  // namespace

std::unique_ptr<ArbeiterTransport> arbeiterTransport(Pruefumgebung&) { return std::make_unique<WindowsTransport>(); }

bool istArbeiterLauf() {
    // Asked once: the mark is taken out of the environment, so that what this run starts is no worker.
    static const bool arbeiter = [] {
        const char* marke = std::getenv(kArbeiterMarke);
        if (marke == nullptr || std::strcmp(marke, "1") != 0) return false;
        ::SetEnvironmentVariableA(kArbeiterMarke, nullptr);
        return true;
    }();
    return arbeiter;
}

std::unique_ptr<Pruefumgebung> pruefumgebungFuerArbeiter(const PruefOptionen& optionen) {
    // Its parent read the same files: a refusal is the moment of a replacement, not a bad file.
    for (int versuch = 0; versuch < 100; ++versuch) {
        try {
            return std::make_unique<Pruefumgebung>(optionen);
        } catch (const vemo::KonfigurationsFehler&) {
            ::Sleep(20);
        }
    }
    return nullptr;
}

int arbeiterLauf(Pruefumgebung& umgebung) {
    PluginHost& host = umgebung.host();
    vemo::IniKonfiguration& k = umgebung.konfiguration();
    KonfigAufzeichnung aufzeichnung(k);
    vemo::service::UtilServiceFactory::setKonfigurationsService(&aufzeichnung);
    ZeilenLeser leser(stdin, false);  // the parent has taken the line ends off already
    const int status = arbeiterDienst(
        leser,
        [](const std::string& text) {
            return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
        },
        [&](long nr, const std::string& zeile) { return pruefeImArbeiter(nr, zeile, host, k, aufzeichnung); });
    aufzeichnung.raeumeAuf();
    vemo::service::UtilServiceFactory::setKonfigurationsService(&k);
    return status;
}

}  // namespace tarvix_core

#endif
