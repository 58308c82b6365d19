#include "core/library_loader.h"

#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>

#include "platform/vemoutil/program_file.h"
#endif

namespace tarvix_core {

#if defined(_WIN32)

std::string windowsFehlerText(unsigned long fehler) {
    char* text = nullptr;
    const DWORD n =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, fehler, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string aus = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr) ::LocalFree(text);
    while (!aus.empty() && (aus.back() == '\n' || aus.back() == '\r' || aus.back() == ' ' || aus.back() == '.'))
        aus.pop_back();
    return aus.empty() ? "Windows error " + std::to_string(fehler) : aus;
}

std::unique_ptr<Bibliothek> Bibliothek::lade(const std::string& pfad) {
    // LoadLibrary searches the program's folder, the system folders and PATH for a bare name; we
    // load by path only. The plug-in's own imports (vemo.dll) are looked for beside it first.
    std::string wirklich = pfad;
    for (char& c : wirklich)
        if (c == '/') c = '\\';
    // The altered search order (imports beside the library) needs the full name.
    std::vector<char> voll(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFullPathNameA(wirklich.c_str(), static_cast<DWORD>(voll.size()), voll.data(), nullptr);
        if (n == 0) break;
        if (n < voll.size()) {
            wirklich.assign(voll.data(), n);
            break;
        }
        voll.resize(n + 1);
    }
    // No message box for a missing import: the reason comes back as the error text.
    const UINT alt = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE h = ::LoadLibraryExA(wirklich.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD fehler = ::GetLastError();
    ::SetErrorMode(alt);
    if (h == nullptr) throw LadeFehler(wirklich + ": " + windowsFehlerText(fehler));
    return std::unique_ptr<Bibliothek>(new Bibliothek(reinterpret_cast<void*>(h), pfad));
}

void* Bibliothek::symbol(const std::string& name) const {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
}

std::string programmOrdner() {
    std::vector<char> puffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
        if (n == 0) return std::string();
        if (n < puffer.size()) {
            const std::string pfad(puffer.data(), n);
            const auto p = pfad.find_last_of("\\/");
            return p == std::string::npos ? std::string(".") : pfad.substr(0, p);
        }
        puffer.resize(puffer.size() * 2);  // the name was cut off
    }
}

#else

std::unique_ptr<Bibliothek> Bibliothek::lade(const std::string& pfad) {
    // dlopen searches the library path for a bare name; we load by path only.
    const std::string wirklich = pfad.find('/') == std::string::npos ? "./" + pfad : pfad;
    ::dlerror();
    void* h = ::dlopen(wirklich.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* grund = ::dlerror();
        throw LadeFehler(grund != nullptr ? grund : wirklich + ": cannot be loaded");
    }
    return std::unique_ptr<Bibliothek>(new Bibliothek(h, pfad));
}

void* Bibliothek::symbol(const std::string& name) const {
    ::dlerror();
    void* s = ::dlsym(handle_, name.c_str());
    return ::dlerror() == nullptr ? s : nullptr;
}

std::string programmOrdner() {
    const std::string& pfad = vemo::programmDatei();
    if (pfad.empty()) return std::string();
    const auto p = pfad.rfind('/');
    return p == std::string::npos ? std::string(".") : pfad.substr(0, p == 0 ? 1 : p);
}

#endif

}  // namespace tarvix_core
