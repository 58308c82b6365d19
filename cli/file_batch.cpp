// tarvix-check --batch over a file or standard input.
#include "cli/file_batch.h"

#include "platform/vemoutil/console_output.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/progress_bar.h"
#if defined(TARVIX_LESER_DATEI)
#include "cli/fast_reader_module.h"
#include "cli/program.h"
#include "core/library_loader.h"
#endif
#include "core/line_reader.h"
#include "core/text_encoding.h"
#include "core/worker_transport.h"

namespace tarvix_cli {

using namespace tarvix_core;

namespace {

// The result lines to a FILE; the progress bar counts them.
class DateiSenke : public ErgebnisSenke {
public:
    DateiSenke(std::FILE* aus, Fortschritt& fortschritt) : aus_(aus), fortschritt_(fortschritt) {}

    bool zeile(long, const ZeilenAusgang& a) override {
#if defined(_WIN32)
        // A console gets the line as UTF-16, so that umlauts show right; a file or pipe its bytes.
        if (!vemo::schreibeUtf8(aus_, a.json) || std::fputc('\n', aus_) == EOF) return false;
#else
        if (std::fwrite(a.json.data(), 1, a.json.size(), aus_) != a.json.size() || std::fputc('\n', aus_) == EOF)
            return false;
#endif
        fortschritt_.zeile(a.status);
        return true;
    }
    bool warten() override { return std::fflush(aus_) == 0; }

private:
    std::FILE* aus_;
    Fortschritt& fortschritt_;
};

#if defined(TARVIX_LESER_DATEI)
// tarvix-check itself is built without simdjson, so that a single case starts without that
// library and the shared C++ run-time library it needs. A batch takes the fast reader from its
// module; without the module every line goes through the strict reader, with the same results.
void ladeSchnellenFallLeser() {
    if (hatSchnellenFallLeser()) return;
    try {
        // Loaded for good, as the plug-in is: the reader's memory lives from line to line.
        static std::unique_ptr<Bibliothek> modul = Bibliothek::lade(modulPfad(TARVIX_LESER_DATEI));
        if (void* eintritt = modul->symbol("tarvix_schneller_fall_leser")) {
            setzeSchnellenFallLeser(reinterpret_cast<tarvix_schneller_fall_leser_t>(eintritt)());
            bereiteFallLeserVor();
        }
    } catch (const LadeFehler&) {
    }
}
#endif

}  // namespace

int dateiBatch(const std::string& datei, int jobs, Pruefumgebung& umgebung, std::FILE* aus,
               const BerichtsEmpfaenger* berichte) {
#if defined(_WIN32)
    // A worker started by a batch with --jobs: the same command line, its lines from the parent.
    if (istArbeiterLauf()) return arbeiterLauf(umgebung);
#endif
#if defined(TARVIX_LESER_DATEI)
    ladeSchnellenFallLeser();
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
    // Results go out in pieces of 64 KiB, and whenever the batch waits for input.
    std::setvbuf(aus, nullptr, _IOFBF, 1 << 16);
    DateiSenke senke(aus, fortschritt);
    BatchOptionen optionen;
    optionen.jobs = jobs;
    int status;
    if (berichte != nullptr) {
        ZeitraumQuelle quelle(leser);
        BerichtsSenke berichtsSenke(senke, quelle, *berichte);
        status = batchLauf(quelle, berichtsSenke, optionen, umgebung);
    } else {
        status = batchLauf(leser, senke, optionen, umgebung);
    }
    fortschritt.ende();
    if (leser.fehler() != 0) {
        std::fprintf(stderr, "tarvix-check: %s: cannot be read: %s\n", name.c_str(), std::strerror(leser.fehler()));
        status = 2;
    }
    if (std::fflush(aus) != 0 || std::ferror(aus)) {
        std::fprintf(stderr, "tarvix-check: cannot write the results: %s\n", std::strerror(errno));
        status = 2;
    }
    return status;
}

}  // namespace tarvix_cli
