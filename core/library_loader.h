// Loading a dynamic library and looking up its symbols: the one place that knows the operating
// system's loader (dlopen on Linux; LoadLibrary/GetProcAddress on Windows behind the same class).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace tarvix_core {

class LadeFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Bibliothek {
public:
    // Loads the library at that path (a name without a folder is taken from the current folder,
    // never searched for). Throws LadeFehler with the loader's reason.
    static std::unique_ptr<Bibliothek> lade(const std::string& pfad);

    // The library stays loaded until the process ends: the plug-in registers its clean-up for
    // process exit, which must still find its code.
    ~Bibliothek() = default;
    Bibliothek(const Bibliothek&) = delete;
    Bibliothek& operator=(const Bibliothek&) = delete;

    // The address of an exported symbol, or null when there is none.
    void* symbol(const std::string& name) const;
    const std::string& pfad() const { return pfad_; }

private:
    Bibliothek(void* handle, std::string pfad) : handle_(handle), pfad_(std::move(pfad)) {}
    void* handle_;
    std::string pfad_;
};

// The folder of the running program, or "" when it cannot be found.
std::string programmOrdner();

#if defined(_WIN32)
// A Windows error code as Windows words it, without the final line break and point.
std::string windowsFehlerText(unsigned long fehler);
#endif

}  // namespace tarvix_core
