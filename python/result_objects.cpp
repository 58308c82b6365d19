// The Python writer of the result document: dicts, lists, ints and strs built with the C API as
// schreibeErgebnis walks the result, equal to json.loads of the batch line (keys, their order,
// values and their types).
#define PY_SSIZE_T_CLEAN
#include "python/result_objects.h"

#include <cstdint>
#include <unordered_map>

#include "core/batch.h"
#include "core/result_line.h"
#include "platform/vemoutil/message_texts.h"

namespace tarvix_python {

using tarvix_core::Schluessel;

namespace {

// What every document shares, made once and kept for the life of the process (the GIL guards
// it): the fixed keys, interned, and per error number its int and its message text.
struct Vorrat {
    PyObject* schluessel[tarvix_core::kSchluesselAnzahl] = {};
    struct Meldung {
        PyObject* fehler;
        PyObject* text;
    };
    std::unordered_map<long, Meldung> meldungen;
    // The keys of "felder" of the usual form (a Feldkennung of up to 18 digits, index and running
    // number 1), by the number that the digits and their count make; a return has a few hundred
    // of them. A key of another form is made anew each time; the store stops growing at its limit.
    std::unordered_map<std::uint64_t, PyObject*> feldSchluessel;
    static constexpr std::size_t kHoechstensFeldSchluessel = 1 << 16;

    Vorrat() {
        for (std::size_t i = 0; i < tarvix_core::kSchluesselAnzahl; ++i)
            schluessel[i] = PyUnicode_InternFromString(tarvix_core::schluesselName(static_cast<Schluessel>(i)));
    }
    bool bereit() const {
        for (PyObject* s : schluessel)
            if (s == nullptr) return false;
        return true;
    }
};

Vorrat* vorrat() {
    static Vorrat* v = nullptr;
    if (v == nullptr) {
        auto* neu = new Vorrat();
        if (!neu->bereit()) {
            for (PyObject* s : neu->schluessel) Py_XDECREF(s);
            delete neu;
            return nullptr;
        }
        v = neu;
    }
    return v;
}

// A dict with room for n members: one that grows from its first size to that of the fields of a
// return is made anew four times on the way.
PyObject* neuesDict(std::size_t n) {
#if PY_VERSION_HEX < 0x030D0000
    if (n > 5) return _PyDict_NewPresized(static_cast<Py_ssize_t>(n));
#endif
    (void)n;
    return PyDict_New();
}

PyObject* latin1(const std::string& s) {
    return PyUnicode_DecodeLatin1(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
}

// The form of the writer that schreibeErgebnis calls. Containers are filled as they are built:
// a list is made with its length and its elements set in place, an object's members go in with
// the interned key. A failed allocation leaves a Python error set and a hole (nullptr) that
// ends the building: every object made so far is released by its container.
class PythonSchreiber {
public:
    explicit PythonSchreiber(Vorrat& v) : v_(v) {}
    ~PythonSchreiber() {
        for (int i = 0; i < tiefe_; ++i) Py_XDECREF(stapel_[i].behaelter);
        Py_XDECREF(wurzel_);
    }

    void objekt(std::size_t n) { auf(neuesDict(n), false); }
    void objektEnde() { zu(); }
    void liste(std::size_t n) { auf(PyList_New(static_cast<Py_ssize_t>(n)), true); }
    void listeEnde() { zu(); }

    void schluessel(Schluessel k) { schluessel_ = v_.schluessel[static_cast<std::size_t>(k)]; }
    void zahl(long z) { wert(PyLong_FromLong(z)); }
    void text(const std::string& latin1Text) { wert(latin1(latin1Text)); }

    void feld(const vemo::FeldAdresse& a, const std::string& w, bool kennungAusZiffern) {
        PyObject* s = feldSchluessel(a, kennungAusZiffern);
        if (s == nullptr) return fehlt();
        schluessel_ = s;
        wert(latin1(w));
        Py_DECREF(s);
    }

    void meldungsText(long fehler) {
        const Vorrat::Meldung* m = meldung(fehler);
        if (m == nullptr) return fehlt();
        Py_INCREF(m->text);
        wert(m->text);
    }

    // The report's error number as its int, shared by every document (a number above 256 would
    // otherwise be a new object in every report).
    const Vorrat::Meldung* meldung(long fehler) {
        auto it = v_.meldungen.find(fehler);
        if (it != v_.meldungen.end()) return &it->second;
        PyObject* zahl = PyLong_FromLong(fehler);
        PyObject* text = zahl != nullptr ? latin1(vemo::meldungsText(fehler)) : nullptr;
        if (text == nullptr) {
            Py_XDECREF(zahl);
            return nullptr;
        }
        return &v_.meldungen.emplace(fehler, Vorrat::Meldung{zahl, text}).first->second;
    }

    // The finished document (new reference), nullptr after a failure.
    PyObject* ergebnis() {
        if (kaputt_ || tiefe_ != 0) return nullptr;
        PyObject* w = wurzel_;
        wurzel_ = nullptr;
        return w;
    }

private:
    struct Ebene {
        PyObject* behaelter;
        bool liste;
        Py_ssize_t naechstes;
    };

    void auf(PyObject* behaelter, bool liste) {
        if (behaelter == nullptr) fehlt();
        if (tiefe_ == kTiefe) {  // deeper than any document: cannot happen, but stays safe
            Py_XDECREF(behaelter);
            return fehlt();
        }
        // The member's key is kept until the object is complete and goes into its parent.
        stapel_[tiefe_++] = Ebene{behaelter, liste, 0};
        schluesselVor_[tiefe_ - 1] = schluessel_;
    }
    void zu() {
        if (tiefe_ == 0) return fehlt();
        const Ebene e = stapel_[--tiefe_];
        schluessel_ = schluesselVor_[tiefe_];
        if (e.behaelter == nullptr) return;
        wert(e.behaelter);
    }

    // Takes the reference to w.
    void wert(PyObject* w) {
        if (w == nullptr) return fehlt();
        if (tiefe_ == 0) {
            Py_XDECREF(wurzel_);
            wurzel_ = w;
            return;
        }
        Ebene& e = stapel_[tiefe_ - 1];
        if (e.behaelter == nullptr) {
            Py_DECREF(w);
        } else if (e.liste) {
            if (e.naechstes < PyList_GET_SIZE(e.behaelter))
                PyList_SET_ITEM(e.behaelter, e.naechstes++, w);
            else
                Py_DECREF(w), fehlt();
        } else {
            if (PyDict_SetItem(e.behaelter, schluessel_, w) != 0) fehlt();
            Py_DECREF(w);
        }
    }

    PyObject* feldSchluessel(const vemo::FeldAdresse& a, bool kennungAusZiffern) {
        const std::string& k = a.feldkennung;
        if (kennungAusZiffern && a.index == 1 && a.lfdNr == 1 && !k.empty() && k.size() <= 18) {
            std::uint64_t n = 0;
            for (const char c : k) n = 10 * n + static_cast<std::uint64_t>(c - '0');
            n = n << 5 | k.size();
            auto it = v_.feldSchluessel.find(n);
            if (it != v_.feldSchluessel.end()) {
                Py_INCREF(it->second);
                return it->second;
            }
            PyObject* s = latin1(k);
            if (s != nullptr && v_.feldSchluessel.size() < Vorrat::kHoechstensFeldSchluessel) {
                Py_INCREF(s);
                v_.feldSchluessel.emplace(n, s);
            }
            return s;
        }
        return latin1(latin1Text(a));
    }

    // The key as feldSchluesselText writes it, in ISO 8859-1.
    static std::string latin1Text(const vemo::FeldAdresse& a) {
        if (a.index == 1 && a.lfdNr == 1) return a.feldkennung;
        return a.feldkennung + "/" + std::to_string(a.index) + "/" + std::to_string(a.lfdNr);
    }

    void fehlt() {
        kaputt_ = true;
        if (!PyErr_Occurred()) PyErr_NoMemory();
    }

    static constexpr int kTiefe = 8;
    Vorrat& v_;
    Ebene stapel_[kTiefe] = {};
    PyObject* schluesselVor_[kTiefe] = {};
    int tiefe_ = 0;
    PyObject* schluessel_ = nullptr;  // borrowed: interned, or held by feld until its value is in
    PyObject* wurzel_ = nullptr;
    bool kaputt_ = false;
};

}  // namespace

PyObject* ergebnisObjekte(const tarvix_core::FallErgebnis& e, const long* zeile) {
    Vorrat* v = vorrat();
    if (v == nullptr) return nullptr;
    PythonSchreiber s(*v);
    tarvix_core::schreibeErgebnis(e, zeile, s);
    return s.ergebnis();
}

PyObject* fehlerObjekte(const long* zeile, const std::string& meldung) {
    Vorrat* v = vorrat();
    if (v == nullptr) return nullptr;
    PyObject* text = PyUnicode_DecodeUTF8(meldung.data(), static_cast<Py_ssize_t>(meldung.size()), nullptr);
    if (text == nullptr) {
        // Not UTF-8 (no message of the core is, but the batch line would still be written): the
        // document is then what json.loads makes of the batch line, whose writer replaces the
        // bytes that are not UTF-8.
        PyErr_Clear();
        const std::string zeileJson = tarvix_core::fehlerZeile(zeile != nullptr ? *zeile : 0, meldung);
        PyObject* json = PyImport_ImportModule("json");
        PyObject* d = json != nullptr ? PyObject_CallMethod(json, "loads", "s#", zeileJson.data(),
                                                            static_cast<Py_ssize_t>(zeileJson.size()))
                                      : nullptr;
        Py_XDECREF(json);
        if (d != nullptr && zeile == nullptr &&
            PyDict_DelItem(d, v->schluessel[static_cast<std::size_t>(Schluessel::zeile)]) != 0)
            Py_CLEAR(d);
        return d;
    }
    PyObject* d = PyDict_New();
    PyObject* nummer = zeile != nullptr ? PyLong_FromLong(*zeile) : nullptr;
    if (d == nullptr || (zeile != nullptr && nummer == nullptr) ||
        (nummer != nullptr && PyDict_SetItem(d, v->schluessel[static_cast<std::size_t>(Schluessel::zeile)], nummer) != 0) ||
        PyDict_SetItem(d, v->schluessel[static_cast<std::size_t>(Schluessel::fehler)], text) != 0)
        Py_CLEAR(d);
    Py_XDECREF(nummer);
    Py_DECREF(text);
    return d;
}

}  // namespace tarvix_python
