// The C++ side of the Python module tarvix: a loaded plug-in with its configuration that checks
// cases given as JSON texts (or dicts) and answers each with the result document as Python objects.
//
// The case text goes to the core's reader, and the document is laid out by the core's
// schreibeErgebnis, which also writes the batch line: a document from Python is by construction
// the document of tarvix-check, built without the text in between.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "core/batch.h"
#include "core/library_loader.h"
#include "core/line_reader.h"
#include "core/plugin_host.h"
#include "core/text_encoding.h"
#include "core/worker_protocol.h"
#include "host/vemoutil.h"
#include "platform/vemoutil/ini_config.h"
#include "platform/vemoutil/message_texts.h"
#include "plugin/plugin_exports.h"
#include "python/case_dict_text.h"
#include "python/fresh_dict.h"
#include "python/result_objects.h"

#ifndef TARVIX_PLUGIN_DATEI
#define TARVIX_PLUGIN_DATEI "libtarvix.so"
#endif
#ifndef TARVIX_VERSION
#define TARVIX_VERSION "0"
#endif

namespace py = pybind11;
using namespace tarvix_core;

namespace {

// The plug-in checks one case at a time in a process: its current case and the configuration
// service it reads are process-wide. Every check of every Pruefer goes through this one lock.
std::mutex& pruefSperre() {
    static std::mutex sperre;
    return sperre;
}

// The Python side knows these by their class: LadeFehler and the configuration folder's faults
// become tarvix.LoadError.
class Ladefehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of a loaded library that holds the given address, "" when the loader cannot say.
std::string ordnerVon(const void* adresse) {
    Dl_info info{};
    if (::dladdr(adresse, &info) == 0 || info.dli_fname == nullptr) return std::string();
    const std::string pfad = info.dli_fname;
    const auto p = pfad.find_last_of('/');
    return p == std::string::npos ? std::string(".") : pfad.substr(0, p);
}

// "2010, 2, 16, 0" as the plug-in writes its versions becomes "2010.2.16.0", as Windows shows them.
std::string punktVersion(const char* text) {
    std::string aus;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == ',')
            aus += '.';
        else if (*p != ' ')
            aus += *p;
    return aus;
}

// The ends of the pipes that Python holds while the core's worker processes run. A worker is a
// forked copy of this process: were it to keep the end Python writes the cases into, the batch
// would never see the end of its input. Every forked child closes them at once.
std::array<std::atomic<int>, 64> kindSchliesst;

void schliesseImKind() {
    for (auto& fd : kindSchliesst) {
        const int f = fd.load();
        if (f >= 0) ::close(f);
    }
}

void merkeFuerKind(int fd) {
    for (auto& slot : kindSchliesst) {
        int frei = -1;
        if (slot.compare_exchange_strong(frei, fd)) return;
    }
    throw std::runtime_error("too many runs with worker processes at once");
}

void vergissFuerKind(int fd) {
    for (auto& slot : kindSchliesst) {
        int f = fd;
        if (slot.compare_exchange_strong(f, -1)) return;
    }
}

// The GIL given up for the life of the object: for the check of a case, which needs no Python,
// and for every wait on the check lock, whose holder may wait for the GIL.
class OhneGil {
public:
    OhneGil() : zustand_(PyEval_SaveThread()) {}
    ~OhneGil() { PyEval_RestoreThread(zustand_); }
    OhneGil(const OhneGil&) = delete;
    OhneGil& operator=(const OhneGil&) = delete;

private:
    PyThreadState* zustand_;
};

// The cyclic garbage collector held off while the documents of a piece are built: they hold no
// cycle, and every few dozen documents the collector would otherwise walk all the young objects
// (among them the documents of the piece, still alive) for nothing. As the package did around
// json.loads before; the collector runs again, if it ran, at the end of the piece.
class OhneSammler {
public:
#if PY_VERSION_HEX >= 0x030A0000
    OhneSammler() : war_(PyGC_Disable() == 1) {}
    ~OhneSammler() {
        if (war_) PyGC_Enable();
    }
#else
    OhneSammler() : war_(false) {}
#endif
    OhneSammler(const OhneSammler&) = delete;
    OhneSammler& operator=(const OhneSammler&) = delete;

private:
    bool war_;
};

class Pruefer {
public:
    Pruefer(const std::string& konfigOrdner, const std::string& pluginPfad) : pluginPfad_(pluginPfad) {
        // The environment installs its configuration as the host's service: under the lock, as
        // every check sets the service of its own Pruefer.
        OhneGil ohneGil;
        std::lock_guard<std::mutex> sperre(pruefSperre());
        try {
            umgebung_ = std::make_unique<Pruefumgebung>(PruefOptionen{pluginPfad, konfigOrdner});
        } catch (const std::exception& f) {
            throw Ladefehler(fuerMeldung(f.what(), 400));
        }
        try {
            umgebung_->ladePlugin();
        } catch (const std::exception& f) {
            throw Ladefehler("cannot load the plug-in: " + fuerMeldung(f.what(), 400));
        }
    }

    // Checks the cases and returns their documents, "zeile" first (numbered from erste) when
    // mitZeile says so. A case is bytes of its JSON text, a dict, or anything that umwandeln (the
    // package's _as_bytes) turns into bytes or refuses with TypeError; every case is turned into
    // its text before the first is checked.
    py::list pruefeFaelle(const py::list& faelle, long erste, bool mitZeile, const py::object& umwandeln,
                          const std::vector<long>& zeilen) {
        const std::size_t n = faelle.size();
        if (!zeilen.empty() && zeilen.size() != n)
            throw std::invalid_argument("zeilen must name one line number per case");
        std::vector<std::string> texte(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Held while umwandeln runs Python, which might change the list.
            if (static_cast<Py_ssize_t>(i) >= PyList_GET_SIZE(faelle.ptr()))
                throw std::runtime_error("the list of cases changed while it was read");
            const py::object gehalten =
                py::reinterpret_borrow<py::object>(PyList_GET_ITEM(faelle.ptr(), static_cast<Py_ssize_t>(i)));
            PyObject* f = gehalten.ptr();
            char* daten = nullptr;
            Py_ssize_t laenge = 0;
            if (PyBytes_CheckExact(f)) {
                PyBytes_AsStringAndSize(f, &daten, &laenge);
                texte[i].assign(daten, static_cast<std::size_t>(laenge));
            } else if (!tarvix_python::fallTextAusDict(f, texte[i])) {
                const py::object b = umwandeln(py::handle(f));
                if (PyBytes_AsStringAndSize(b.ptr(), &daten, &laenge) != 0) throw py::error_already_set();
                texte[i].assign(daten, static_cast<std::size_t>(laenge));
            }
        }
        py::list aus(n);
        OhneSammler ohneSammler;
        for (std::size_t i = 0; i < n; ++i) {
            const long zeile = zeilen.empty() ? erste + static_cast<long>(i) : zeilen[i];
            PyList_SET_ITEM(aus.ptr(), static_cast<Py_ssize_t>(i), dokument(texte[i], mitZeile ? &zeile : nullptr));
        }
        return aus;
    }

    // JSON Lines from data[anfang:]: checks at most hoechstens lines, the last one without its
    // line end only when amEnde says that no more input follows. Lines as the batch reads them
    // ("\r\n" is a line end too). Returns the documents (with "zeile", numbered from erste), the
    // number of lines checked and the offset where the next call goes on.
    py::tuple pruefeJsonl(const py::buffer& puffer, std::size_t anfang, long erste, bool amEnde,
                          std::size_t hoechstens) {
        const py::buffer_info info = bytes(puffer, anfang);
        py::list aus;
        OhneSammler ohneSammler;
        const auto [n, pos] = jsonlZeilen(info, anfang, amEnde, hoechstens, [&](long i, const std::string& zeile) {
            const long nummer = erste + i;
            PyObject* d = dokument(zeile, &nummer);
            const int angehaengt = PyList_Append(aus.ptr(), d);
            Py_DECREF(d);
            if (angehaengt != 0) throw py::error_already_set();
        });
        return py::make_tuple(aus, n, pos);
    }

    // The same, answered with the batch lines as one text, each line with its line end (for
    // result files): the lines checked with the GIL given up from the first to the last.
    py::tuple pruefeJsonlText(const py::buffer& puffer, std::size_t anfang, long erste, bool amEnde,
                              std::size_t hoechstens) {
        const py::buffer_info info = bytes(puffer, anfang);
        std::string aus;
        std::pair<long, std::size_t> stand;
        {
            OhneGil ohneGil;
            std::string json;
            stand = jsonlZeilen(info, anfang, amEnde, hoechstens, [&](long i, const std::string& zeile) {
                if (zeile.size() > kHoechsteFallGroesse) {
                    aus += fehlerZeile(erste + i, zuLangText());
                } else {
                    std::lock_guard<std::mutex> sperre(pruefSperre());
                    vemo::service::UtilServiceFactory::setKonfigurationsService(&umgebung_->konfiguration());
                    umgebung_->pruefeZeile(erste + i, zeile, json);
                    aus += json;
                }
                aus += '\n';
            });
        }
        return py::make_tuple(py::str(aus), stand.first, stand.second);
    }

    // File and product version as the plug-in reports them through its entry points.
    py::dict versionen() const {
        const std::unique_ptr<Bibliothek> b = Bibliothek::lade(pluginPfad_);
        py::dict d;
        d["path"] = pluginPfad_;
        for (const auto& [schluessel, name] :
             {std::pair<const char*, const char*>{"file_version", "getVemoSharedLibFileversion"},
              {"product_version", "getVemoSharedLibProductversion"}}) {
            const auto f = reinterpret_cast<vemo_shared_lib_version_t>(b->symbol(name));
            if (f == nullptr) {
                d[schluessel] = py::none();
                continue;
            }
            char text[64] = {};
            f(text);
            text[sizeof text - 1] = '\0';
            d[schluessel] = punktVersion(text);
        }
        return d;
    }

    Pruefumgebung& umgebung() { return *umgebung_; }

private:
    // The bytes of a buffer, asked for with the GIL.
    static py::buffer_info bytes(const py::buffer& puffer, std::size_t anfang) {
        py::buffer_info info = puffer.request();
        if (info.ndim != 1 || info.itemsize != 1) throw std::invalid_argument("expected a buffer of bytes");
        if (anfang > static_cast<std::size_t>(info.size))
            throw std::invalid_argument("the offset lies beyond the data");
        return info;
    }

    // Hands the lines of data[anfang:] to jedeZeile (its number from 0 and the line without its
    // end), at most hoechstens, the last one without its line end only when amEnde; returns how
    // many and the offset after the last.
    template <class F>
    static std::pair<long, std::size_t> jsonlZeilen(const py::buffer_info& info, std::size_t anfang, bool amEnde,
                                                    std::size_t hoechstens, F&& jedeZeile) {
        const char* daten = static_cast<const char*>(info.ptr);
        const std::size_t groesse = static_cast<std::size_t>(info.size);
        std::size_t pos = anfang;
        long n = 0;
        std::string zeile;
        while (pos < groesse && static_cast<std::size_t>(n) < hoechstens) {
            const auto* nl = static_cast<const char*>(std::memchr(daten + pos, '\n', groesse - pos));
            if (nl == nullptr && !amEnde) break;
            const std::size_t ende = nl != nullptr ? static_cast<std::size_t>(nl - daten) : groesse;
            std::size_t laenge = ende - pos;
            if (laenge > 0 && daten[pos + laenge - 1] == '\r') --laenge;
            zeile.assign(daten + pos, laenge);
            jedeZeile(n, zeile);
            ++n;
            pos = nl != nullptr ? ende + 1 : groesse;
        }
        return {n, pos};
    }

    // One case as the batch checks one line, also refused as the batch refuses it: its document
    // (a new reference; throws when Python ran out of memory). The check runs without the GIL and
    // under the check lock; the document is built after both, from the result this thread keeps.
    PyObject* dokument(const std::string& text, const long* zeile) {
        const FallErgebnis* e = nullptr;
        std::string fehler;
        if (text.size() > kHoechsteFallGroesse) {
            fehler = zuLangText();
        } else {
            OhneGil ohneGil;
            std::lock_guard<std::mutex> sperre(pruefSperre());
            vemo::service::UtilServiceFactory::setKonfigurationsService(&umgebung_->konfiguration());
            e = pruefeFallText(text, umgebung_->host(), umgebung_->konfiguration(), fehler);
        }
        PyObject* d =
            e != nullptr ? tarvix_python::ergebnisObjekte(*e, zeile) : tarvix_python::fehlerObjekte(zeile, fehler);
        if (d == nullptr) throw py::error_already_set();
        return d;
    }

    std::string pluginPfad_;
    std::unique_ptr<Pruefumgebung> umgebung_;
};

// The result lines into the pipe Python reads, each with its line end.
class RohrSenke : public ErgebnisSenke {
public:
    explicit RohrSenke(std::FILE* aus) : aus_(aus) { std::setvbuf(aus_, nullptr, _IOFBF, 1 << 16); }
    bool zeile(long, const ZeilenAusgang& a) override {
        return std::fwrite(a.json.data(), 1, a.json.size(), aus_) == a.json.size() && std::fputc('\n', aus_) != EOF;
    }
    bool warten() override { return std::fflush(aus_) == 0; }

private:
    std::FILE* aus_;
};

// A batch on the core's worker processes, fed and read by Python through two pipes: JSON Lines
// in, batch lines out, as tarvix-check --batch --jobs N. The run holds the check lock from start
// to end: the workers are forked from this process and must not copy a case half checked.
class ParallelLauf {
public:
    ParallelLauf(Pruefer& pruefer, int jobs) : pruefer_(pruefer), jobs_(jobs) {
        if (::pipe2(ein_, O_CLOEXEC) != 0 || ::pipe2(aus_, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        merkeFuerKind(ein_[1]);
        merkeFuerKind(aus_[0]);
        faden_ = std::thread([this] { lauf(); });
    }
    ParallelLauf(const ParallelLauf&) = delete;
    ParallelLauf& operator=(const ParallelLauf&) = delete;
    ~ParallelLauf() {
        schliesseEingabe();
        if (faden_.joinable()) {
            // Nobody reads the results any more: they are read to the end and dropped.
            char puffer[65536];
            while (aus_[0] >= 0 && ::read(aus_[0], puffer, sizeof puffer) > 0) {
            }
            faden_.join();
        }
        schliesseAusgabe();
    }

    int eingabe() const { return ein_[1]; }
    int ausgabe() const { return aus_[0]; }

    // No more cases: the batch sees the end of its input.
    void schliesseEingabe() {
        if (ein_[1] < 0) return;
        vergissFuerKind(ein_[1]);
        ::close(ein_[1]);
        ein_[1] = -1;
    }

    // After the last result line: waits for the run to end, returns the batch status.
    int warte() {
        py::gil_scoped_release ohneGil;
        if (faden_.joinable()) faden_.join();
        schliesseAusgabe();
        return status_;
    }

private:
    void schliesseAusgabe() {
        if (aus_[0] < 0) return;
        vergissFuerKind(aus_[0]);
        ::close(aus_[0]);
        aus_[0] = -1;
    }

    void lauf() {
        std::FILE* ein = ::fdopen(ein_[0], "rb");
        std::FILE* aus = ::fdopen(aus_[1], "wb");
        if (ein == nullptr || aus == nullptr) {
            status_ = 2;
            if (ein != nullptr)
                std::fclose(ein);
            else
                ::close(ein_[0]);
            if (aus != nullptr)
                std::fclose(aus);
            else
                ::close(aus_[1]);
            return;
        }
        {
            std::lock_guard<std::mutex> sperre(pruefSperre());
            vemo::service::UtilServiceFactory::setKonfigurationsService(&pruefer_.umgebung().konfiguration());
            ZeilenLeser quelle(ein);
            RohrSenke senke(aus);
            BatchOptionen optionen;
            optionen.jobs = jobs_;
            try {
                status_ = batchLauf(quelle, senke, optionen, pruefer_.umgebung());
            } catch (const std::exception& f) {
                std::fprintf(stderr, "tarvix: %s\n", fuerMeldung(f.what(), 400).c_str());
                status_ = 2;
            }
            std::fflush(aus);
        }
        std::fclose(aus);
        std::fclose(ein);
    }

    Pruefer& pruefer_;
    int jobs_;
    int ein_[2] = {-1, -1};
    int aus_[2] = {-1, -1};
    int status_ = 0;
    std::thread faden_;
};

// A symbol of the platform library, to find the folder it was loaded from.
const void* vemoAnker() { return reinterpret_cast<const void*>(&vemo::datenOrdner); }

}  // namespace

PYBIND11_MODULE(_tarvix, m) {
    for (auto& fd : kindSchliesst) fd.store(-1);
    ::pthread_atfork(nullptr, nullptr, schliesseImKind);
    m.doc() = "The checking core of Tarvix for Python; use the package tarvix, not this module.";
    m.attr("VERSION") = TARVIX_VERSION;
    m.attr("PLUGIN_DATEI") = TARVIX_PLUGIN_DATEI;
    m.attr("HOECHSTE_FALL_GROESSE") = kHoechsteFallGroesse;
    m.def(
        "fall_text",
        [](const py::object& fall) -> py::object {
            std::string text;
            if (!tarvix_python::fallTextAusDict(fall.ptr(), text)) return py::none();
            return py::bytes(text);
        },
        py::arg("fall"),
        "The JSON text of a case dict as json.dumps writes it compactly, in UTF-8; None where json.dumps must decide.");
    m.def(
        "objekte_stimmig", [](const py::object& doc) { return tarvix_python::objekteStimmig(doc.ptr()); },
        py::arg("dokument"),
        "Whether every dict and str of a document passes CPython's check, and every dict finds each member again.");
    m.def(
        "vemo_ordner", [] { return ordnerVon(vemoAnker()); }, "The folder the platform library was loaded from.");
    m.def(
        "daten_ordner", [] { return std::string(vemo::datenOrdner()); },
        "The data folder the platform library reads its texts and tables from.");
    py::register_exception<Ladefehler>(m, "LoadError", PyExc_RuntimeError);
    py::class_<Pruefer>(m, "Pruefer", "A loaded plug-in with its configuration.")
        .def(py::init<const std::string&, const std::string&>(), py::arg("konfig_ordner"), py::arg("plugin"))
        .def("pruefe_faelle", &Pruefer::pruefeFaelle, py::arg("faelle"), py::arg("erste"), py::arg("mit_zeile"),
             py::arg("umwandeln"), py::arg("zeilen") = std::vector<long>(),
             "Checks a list of cases (bytes, dicts, ...); returns their documents (numbered by zeilen if given).")
        .def("pruefe_jsonl", &Pruefer::pruefeJsonl, py::arg("daten"), py::arg("anfang"), py::arg("erste"),
             py::arg("am_ende"), py::arg("hoechstens"),
             "Checks JSON Lines from a buffer; returns (documents, lines checked, next offset).")
        .def("pruefe_jsonl_text", &Pruefer::pruefeJsonlText, py::arg("daten"), py::arg("anfang"), py::arg("erste"),
             py::arg("am_ende"), py::arg("hoechstens"),
             "Checks JSON Lines from a buffer; returns (batch lines as one text, lines checked, next offset).")
        .def("versionen", &Pruefer::versionen, "File and product version of the plug-in.");
    py::class_<ParallelLauf>(m, "ParallelLauf", "A batch on the core's worker processes, through two pipes.")
        .def(py::init<Pruefer&, int>(), py::arg("pruefer"), py::arg("jobs"), py::keep_alive<1, 2>())
        .def_property_readonly("eingabe", &ParallelLauf::eingabe, "The pipe end the JSON Lines go into.")
        .def_property_readonly("ausgabe", &ParallelLauf::ausgabe, "The pipe end the batch lines come out of.")
        .def("schliesse_eingabe", &ParallelLauf::schliesseEingabe, "No more cases.")
        .def("warte", &ParallelLauf::warte, "Waits for the end of the run; returns the batch status.");
}
