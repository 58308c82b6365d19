/*
 * Loads shared libraries by path with dlopen and finds the running program's folder through /proc;
 * a failed load throws, while a missing symbol gives null and an unreadable link an empty string.
 */
#include "cli/plugin_loader.h"

#if defined(_WIN32)
#error "the Windows loader (LoadLibrary, GetProcAddress) is not written yet"
#endif

#include <climits>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

namespace tarvix_cli {

std::unique_ptr<Bibliothek> Bibliothek::lade(const std::string& pfad) {
    // dlopen searches the library path for a bare name; we load by path only.
    const std::string wirklich = pfad.find('/') == std::string::npos ? "./" + pfad : pfad;
    ::dlerror();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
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
    // A symbol's value may itself be null, so the error state cleared above decides.
    return ::dlerror() == nullptr ? s : nullptr;
}

std::string programmOrdner() {
    std::vector<char> puffer(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", puffer.data(), puffer.size() - 1);
    if (n <= 0) return std::string();
    // readlink adds no terminating zero, so the length comes from n.
    std::string pfad(puffer.data(), static_cast<std::size_t>(n));
    const auto p = pfad.rfind('/');
    // "/opt/x" gives "/opt", while "/x" keeps its slash and gives "/".
    return p == std::string::npos ? std::string(".") : pfad.substr(0, p == 0 ? 1 : p);
}

}  // namespace tarvix_cli
