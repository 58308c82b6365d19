// Field keys, key lists with the memory of their keys, and the records of a report.
#include "host/field_key.h"

#include <new>

#include "host/vemobasis.h"
#include "host/vemoutil.h"
#include "platform/case/short_copy.h"

namespace vemo {

FeldSchluessel::FeldSchluessel() : zusatzNummer_(0), index_(1), lfdNr_(1) {}
FeldSchluessel::FeldSchluessel(int zusatzNummer, const VemoString& feldkennung, int index, int lfdNr)
    : zusatzNummer_(zusatzNummer), feldkennung_(kurzerText(feldkennung)), index_(index), lfdNr_(lfdNr) {}
FeldSchluessel::~FeldSchluessel() = default;

bool FeldSchluessel::equals(const FeldSchluessel& o) const {
    const int a = zusatzNummer_ == -1 ? 0 : zusatzNummer_;
    const int b = o.zusatzNummer_ == -1 ? 0 : o.zusatzNummer_;
    return lfdNr_ == o.lfdNr_ && index_ == o.index_ && feldkennung_ == o.feldkennung_ && a == b;
}

namespace {

// The lists of a report hold one to a few keys; memory for up to kBlockBytes is handed out in
// blocks of that size and kept, at most kHoechstens blocks per thread (about 28 KB). They are not
// given back when the thread ends.
constexpr std::size_t kBlockBytes = 8 * sizeof(FeldSchluessel);
constexpr std::size_t kHoechstens = 64;

struct FreierBlock {
    FreierBlock* naechster;
};
struct FreieBloecke {
    FreierBlock* kopf = nullptr;
    std::size_t anzahl = 0;
};

// The list is reached on every report twice (a list made and dropped). In a shared library a
// thread's variable is otherwise found through a call into the dynamic loader each time; these
// sixteen bytes fit the room the loader keeps for libraries loaded later, so they are placed with
// the program's own.
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define TARVIX_SCHNELLER_THREADSPEICHER __attribute__((tls_model("initial-exec")))
#else
#define TARVIX_SCHNELLER_THREADSPEICHER
#endif

thread_local FreieBloecke freieBloeckeDesThreads TARVIX_SCHNELLER_THREADSPEICHER;

FreieBloecke& freieBloecke() { return freieBloeckeDesThreads; }

}  // namespace

void* schluesselSpeicherHolen(std::size_t bytes) {
    if (bytes > kBlockBytes) return ::operator new(bytes);
    FreieBloecke& f = freieBloecke();
    if (f.kopf == nullptr) return ::operator new(kBlockBytes);
    FreierBlock* b = f.kopf;
    f.kopf = b->naechster;
    --f.anzahl;
    return b;
}

void schluesselSpeicherAbgeben(void* speicher, std::size_t bytes) noexcept {
    if (speicher == nullptr) return;
    FreieBloecke& f = freieBloecke();
    if (bytes > kBlockBytes || f.anzahl >= kHoechstens) {
        ::operator delete(speicher);
        return;
    }
    FreierBlock* b = static_cast<FreierBlock*>(speicher);
    b->naechster = f.kopf;
    f.kopf = b;
    ++f.anzahl;
}

FeldSchluesselListe::FeldSchluesselListe() = default;
FeldSchluesselListe::FeldSchluesselListe(const VemoString& text) { parseFeldSchluesselListe(text, *this); }
FeldSchluesselListe::FeldSchluesselListe(const char* text) { parseFeldSchluesselListe(text, *this); }
FeldSchluesselListe::~FeldSchluesselListe() = default;

RegelInfo::RegelInfo() : nummer_(0) {}
RegelInfo::RegelInfo(long nummer) : nummer_(nummer), text_(long2String(nummer)) {}
RegelInfo::RegelInfo(const VemoString& text) : nummer_(0), text_(text) {}
RegelInfo::~RegelInfo() = default;

FehlerInfo::FehlerInfo() : nummer_(0) {}
FehlerInfo::FehlerInfo(long nummer) : nummer_(nummer), text_(long2String(nummer)) {}
FehlerInfo::FehlerInfo(const VemoString& text) : nummer_(0), text_(text) {}
FehlerInfo::~FehlerInfo() = default;

}  // namespace vemo
