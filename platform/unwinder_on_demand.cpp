// The exception unwinder of our Linux binaries, loaded from the shared libgcc_s at the first exception.
//
// tarvix-check, the platform library, the plug-in and the reader module each carry the C++
// run-time library they use, but they must share one unwinder: a personality routine of one module
// works on the unwinding state of another, which only the copy that set it up knows. That is
// libgcc_s. Loading it at every start costs each run about a tenth of a millisecond (its
// constructor asks the processor for its features, which virtual machines commonly intercept),
// while a check that finds nothing wrong throws no exception at all. So the platform library, which every one of
// our modules links, defines the unwinder's entry points and hands each call on to libgcc_s, loaded
// at the first exception of the process; the other modules bind to these definitions instead of
// to libgcc_s. A process that has libgcc_s already (the shared C++ library of the Python module, of
// the service module, of the tests) gets the same copy, so there is still one unwinder in it.
#include <dlfcn.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdlib>
#include <cstring>

namespace {

// The entry points of the one unwinder, found once.
struct Abwickler {
    _Unwind_Reason_Code (*raiseException)(_Unwind_Exception*);
    _Unwind_Reason_Code (*forcedUnwind)(_Unwind_Exception*, _Unwind_Stop_Fn, void*);
    void (*deleteException)(_Unwind_Exception*);
    void (*resume)(_Unwind_Exception*);
    _Unwind_Reason_Code (*resumeOrRethrow)(_Unwind_Exception*);
    _Unwind_Reason_Code (*backtrace)(_Unwind_Trace_Fn, void*);
    _Unwind_Word (*getGR)(_Unwind_Context*, int);
    void (*setGR)(_Unwind_Context*, int, _Unwind_Word);
    _Unwind_Ptr (*getIP)(_Unwind_Context*);
    _Unwind_Ptr (*getIPInfo)(_Unwind_Context*, int*);
    void (*setIP)(_Unwind_Context*, _Unwind_Ptr);
    _Unwind_Word (*getCFA)(_Unwind_Context*);
    void* (*getLanguageSpecificData)(_Unwind_Context*);
    _Unwind_Ptr (*getRegionStart)(_Unwind_Context*);
    _Unwind_Ptr (*getDataRelBase)(_Unwind_Context*);
    _Unwind_Ptr (*getTextRelBase)(_Unwind_Context*);
    void* (*findEnclosingFunction)(void*);
};

// Without an unwinder no exception can be thrown or caught: the process ends as an uncaught
// exception would end it, with a line on standard error (written directly, as nothing else is safe).
[[noreturn]] void ohneAbwickler(const char* was) {
    const char* text = "tarvix: the exception unwinder libgcc_s.so.1 cannot be loaded: ";
    ssize_t ignoriert = ::write(2, text, std::strlen(text));
    ignoriert = ::write(2, was, std::strlen(was));
    ignoriert = ::write(2, "\n", 1);
    (void)ignoriert;
    std::abort();
}

template <typename Funktion>
void finde(void* bibliothek, const char* name, Funktion& ziel) {
    void* adresse = ::dlsym(bibliothek, name);
    if (!adresse) ohneAbwickler(name);
    ziel = reinterpret_cast<Funktion>(adresse);
}

Abwickler ladeAbwickler() {
    // Never unloaded: a library opened once stays for the life of the process.
    void* bibliothek = ::dlopen("libgcc_s.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!bibliothek) {
        const char* fehler = ::dlerror();
        ohneAbwickler(fehler ? fehler : "libgcc_s.so.1");
    }
    Abwickler a{};
    finde(bibliothek, "_Unwind_RaiseException", a.raiseException);
    finde(bibliothek, "_Unwind_ForcedUnwind", a.forcedUnwind);
    finde(bibliothek, "_Unwind_DeleteException", a.deleteException);
    finde(bibliothek, "_Unwind_Resume", a.resume);
    finde(bibliothek, "_Unwind_Resume_or_Rethrow", a.resumeOrRethrow);
    finde(bibliothek, "_Unwind_Backtrace", a.backtrace);
    finde(bibliothek, "_Unwind_GetGR", a.getGR);
    finde(bibliothek, "_Unwind_SetGR", a.setGR);
    finde(bibliothek, "_Unwind_GetIP", a.getIP);
    finde(bibliothek, "_Unwind_GetIPInfo", a.getIPInfo);
    finde(bibliothek, "_Unwind_SetIP", a.setIP);
    finde(bibliothek, "_Unwind_GetCFA", a.getCFA);
    finde(bibliothek, "_Unwind_GetLanguageSpecificData", a.getLanguageSpecificData);
    finde(bibliothek, "_Unwind_GetRegionStart", a.getRegionStart);
    finde(bibliothek, "_Unwind_GetDataRelBase", a.getDataRelBase);
    finde(bibliothek, "_Unwind_GetTextRelBase", a.getTextRelBase);
    finde(bibliothek, "_Unwind_FindEnclosingFunction", a.findEnclosingFunction);
    return a;
}

// Loaded at the first call; the C++ run-time library's guard makes the first calls of two threads
// wait for one loading.
const Abwickler& abwickler() {
    static const Abwickler a = ladeAbwickler();
    return a;
}

}  // namespace

// The unwinder's entry points as <unwind.h> declares them. None may be noexcept: an exception
// passes through _Unwind_RaiseException's and _Unwind_Resume's frames on its way to its handler.
extern "C" {

_Unwind_Reason_Code _Unwind_RaiseException(_Unwind_Exception* e) { return abwickler().raiseException(e); }
_Unwind_Reason_Code _Unwind_ForcedUnwind(_Unwind_Exception* e, _Unwind_Stop_Fn halt, void* daten) {
    return abwickler().forcedUnwind(e, halt, daten);
}
void _Unwind_DeleteException(_Unwind_Exception* e) { abwickler().deleteException(e); }
void _Unwind_Resume(_Unwind_Exception* e) { abwickler().resume(e); }
_Unwind_Reason_Code _Unwind_Resume_or_Rethrow(_Unwind_Exception* e) { return abwickler().resumeOrRethrow(e); }
_Unwind_Reason_Code _Unwind_Backtrace(_Unwind_Trace_Fn f, void* daten) { return abwickler().backtrace(f, daten); }
_Unwind_Word _Unwind_GetGR(_Unwind_Context* k, int i) { return abwickler().getGR(k, i); }
void _Unwind_SetGR(_Unwind_Context* k, int i, _Unwind_Word w) { abwickler().setGR(k, i, w); }
_Unwind_Ptr _Unwind_GetIP(_Unwind_Context* k) { return abwickler().getIP(k); }
_Unwind_Ptr _Unwind_GetIPInfo(_Unwind_Context* k, int* vorher) { return abwickler().getIPInfo(k, vorher); }
void _Unwind_SetIP(_Unwind_Context* k, _Unwind_Ptr ip) { abwickler().setIP(k, ip); }
_Unwind_Word _Unwind_GetCFA(_Unwind_Context* k) { return abwickler().getCFA(k); }
void* _Unwind_GetLanguageSpecificData(_Unwind_Context* k) { return abwickler().getLanguageSpecificData(k); }
_Unwind_Ptr _Unwind_GetRegionStart(_Unwind_Context* k) { return abwickler().getRegionStart(k); }
_Unwind_Ptr _Unwind_GetDataRelBase(_Unwind_Context* k) { return abwickler().getDataRelBase(k); }
_Unwind_Ptr _Unwind_GetTextRelBase(_Unwind_Context* k) { return abwickler().getTextRelBase(k); }
void* _Unwind_FindEnclosingFunction(void* pc) { return abwickler().findEnclosingFunction(pc); }

}  // extern "C"
