// The Python writer of the result document: dicts, lists, ints and strs built with the C API as
// schreibeErgebnis walks the result, equal to json.loads of the batch line (keys, their order,
// values and their types).
#define PY_SSIZE_T_CLEAN
#include "python/result_objects.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "core/batch.h"
#include "core/result_line.h"
#include "platform/case/short_copy.h"
#include "platform/vemoutil/message_texts.h"
#include "python/fresh_dict.h"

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
    // The Feldkennungen of seven characters, which a return has a few hundred of: by the number
    // their bytes make, in a table of open addressing that stops taking keys when three quarters
    // full (a text of another form is made anew each time).
    class KennungsTabelle {
    public:
        // The entry of n: its key, or the empty entry where it would go (nullptr also when the
        // table is full along the way).
        PyObject*& platz(std::uint64_t n) {
            std::size_t i = static_cast<std::size_t>((n * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
            for (int schritt = 0; schritt < 16; ++schritt, i = (i + 1) & (kGroesse - 1)) {
                if (schluessel_[i] == n) return text_[i];
                if (schluessel_[i] == 0) {
                    schluessel_[i] = n;  // a new entry: its text comes when made (see frei)
                    return text_[i];
                }
            }
            return ueberlauf_ = nullptr;
        }
        // Whether the empty entry found by platz may take the key.
        bool frei(PyObject*& platz) {
            if (&platz == &ueberlauf_ || belegt_ >= kGroesse / 4 * 3) return false;
            ++belegt_;
            return true;
        }

    private:
        static constexpr int kBits = 12;
        static constexpr std::size_t kGroesse = std::size_t(1) << kBits;
        std::uint64_t schluessel_[kGroesse] = {};
        PyObject* text_[kGroesse] = {};
        PyObject* ueberlauf_ = nullptr;
        std::size_t belegt_ = 0;
    };
    KennungsTabelle kennungen;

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

// A text of ISO 8859-1 as a str. Most values of a return are ASCII of two to sixteen bytes
// (amounts, markers, codes): their str is made with its kind known and the bytes copied, without
// CPython's search for the highest character (a third of the cost of a short str). One byte and
// the empty text are CPython's own kept strs.
PyObject* latin1(const std::string& s) {
    const std::size_t n = s.size();
    if (n >= 2 && n <= 16) {
        std::uint64_t vorn = 0, hinten = 0;
        vemo::kurzAlsWorte(s.data(), n, vorn, hinten);
        if (((vorn | hinten) & 0x8080808080808080ull) == 0) {
            PyObject* u = PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
            if (u != nullptr) vemo::kurzKopieren(static_cast<char*>(PyUnicode_DATA(u)), s.data(), n);
            return u;
        }
    }
    return PyUnicode_DecodeLatin1(s.data(), static_cast<Py_ssize_t>(n), nullptr);
}

// The form of the writer that schreibeErgebnis calls. Containers are filled as they are built:
// a list is made with its length and its elements set in place, an object's members go in with
// the interned key. The container being filled is held in the writer itself, the ones around it
// on a stack. A failed allocation leaves a Python error set and a hole (nullptr) that ends the
// building: every object made so far is released by its container.
class PythonSchreiber {
public:
    explicit PythonSchreiber(Vorrat& v) : v_(v) {}
    ~PythonSchreiber() {
        Py_XDECREF(behaelter_);
        for (int i = 0; i < tiefe_; ++i) Py_XDECREF(stapel_[i].behaelter);
        Py_XDECREF(wurzel_);
    }

    void objekt(std::size_t n) { auf(neuesDict(n), false); }
    void objektEnde() { zu(); }
    void liste(std::size_t n) { auf(PyList_New(static_cast<Py_ssize_t>(n)), true); }
    void listeEnde() { zu(); }

    void schluessel(Schluessel k) { schluessel_ = v_.schluessel[static_cast<std::size_t>(k)]; }
    // An error number ("fehler" of a report) is the int kept with its message text.
    void zahl(long z) {
        if (schluessel_ != v_.schluessel[static_cast<std::size_t>(Schluessel::fehler)]) return wert(PyLong_FromLong(z));
        const Vorrat::Meldung* m = meldung(z);
        if (m == nullptr) return fehlt();
        Py_INCREF(m->fehler);
        wert(m->fehler);
    }
    void text(const std::string& latin1Text) { wert(latin1(latin1Text)); }
    // The same texts as the keys of "felder", in nearly every report.
    void kennung(const std::string& k) { wert(kennungText(k)); }

    void feld(const vemo::FeldAdresse& a, const std::string& w, bool) {
        PyObject* s = feldSchluessel(a);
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

    // The finished document (new reference), nullptr after a failure.
    PyObject* ergebnis() {
        if (kaputt_ || tiefe_ != 0) return nullptr;
        PyObject* w = wurzel_;
        wurzel_ = nullptr;
        return w;
    }

private:
    // A container around the one being filled, with the key it goes in under.
    struct Ebene {
        PyObject* behaelter;
        PyObject* schluessel;
        Py_ssize_t naechstes;
        bool liste;
    };

    void auf(PyObject* behaelter, bool liste) {
        if (tiefe_ == kTiefe) {  // deeper than any document: cannot happen, but stays safe
            Py_XDECREF(behaelter);
            return fehlt();
        }
        stapel_[tiefe_++] = Ebene{behaelter_, schluessel_, naechstes_, liste_};
        behaelter_ = behaelter;
        liste_ = liste;
        naechstes_ = 0;
        if (behaelter == nullptr) return fehlt();
        if (!liste) tafel_ = tafelVon(behaelter);
    }
    void zu() {
        if (tiefe_ == 0) return fehlt();
        PyObject* fertig = behaelter_;
        const Ebene& e = stapel_[--tiefe_];
        behaelter_ = e.behaelter;
        schluessel_ = e.schluessel;
        naechstes_ = e.naechstes;
        liste_ = e.liste;
        if (behaelter_ != nullptr && !liste_) tafel_ = tafelVon(behaelter_);
        if (fertig != nullptr) wert(fertig);
    }

    // Takes the reference to w.
    void wert(PyObject* w) {
        if (w == nullptr) return fehlt();
        if (behaelter_ == nullptr) {
            if (tiefe_ == 0 && wurzel_ == nullptr)
                wurzel_ = w;
            else
                Py_DECREF(w);  // a hole, or more than one document
        } else if (liste_) {
            if (naechstes_ < PyList_GET_SIZE(behaelter_))
                PyList_SET_ITEM(behaelter_, naechstes_++, w);
            else
                Py_DECREF(w), fehlt();
        } else {
            if (mitglied(tafel_, schluessel_, w) != 0) fehlt();
            Py_DECREF(w);
        }
    }

    // The key of a field as feldSchluesselText writes it. The usual key (seven characters, index
    // and running number 1) is taken from the store by its bytes: the seven and the zero behind
    // them make one 64-bit number.
    PyObject* feldSchluessel(const vemo::FeldAdresse& a) {
        if (a.index == 1 && a.lfdNr == 1) return kennungText(a.feldkennung);
        return latin1(a.feldkennung + "/" + std::to_string(a.index) + "/" + std::to_string(a.lfdNr));
    }

    // A Feldkennung as a str. One of seven characters is taken from the store by its bytes: the
    // seven and the zero behind them make one 64-bit number.
    PyObject* kennungText(const std::string& k) {
        if (k.size() != 7) return latin1(k);
        std::uint64_t n = 0;
        std::memcpy(&n, k.c_str(), sizeof n);
        if (n == 0) return latin1(k);  // seven zero bytes: the number of an empty entry
        PyObject*& platz = v_.kennungen.platz(n);
        if (platz != nullptr) {
            Py_INCREF(platz);
            return platz;
        }
        PyObject* s = latin1(k);
        if (s != nullptr && v_.kennungen.frei(platz)) {
            Py_INCREF(s);
            platz = s;
        }
        return s;
    }

    // The kept int and text of an error number; the one of the report being laid out is found
    // once for both.
    const Vorrat::Meldung* meldung(long fehler) {
        if (letzte_ != nullptr && letzteNummer_ == fehler) return letzte_;
        letzte_ = meldungSuchen(fehler);
        letzteNummer_ = fehler;
        return letzte_;
    }
    const Vorrat::Meldung* meldungSuchen(long fehler) {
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

    void fehlt() {
        kaputt_ = true;
        if (!PyErr_Occurred()) PyErr_NoMemory();
    }

    static constexpr int kTiefe = 8;
    Vorrat& v_;
    PyObject* behaelter_ = nullptr;   // the container being filled (nullptr: none, or a hole)
    PyObject* schluessel_ = nullptr;  // borrowed: interned, or held by feld until its value is in
    Py_ssize_t naechstes_ = 0;        // of a list: the element to set next
    bool liste_ = false;
    FuellTafel tafel_;  // of a dict: its table
    Ebene stapel_[kTiefe] = {};
    int tiefe_ = 0;
    PyObject* wurzel_ = nullptr;
    bool kaputt_ = false;
    const Vorrat::Meldung* letzte_ = nullptr;  // of the error number letzteNummer_
    long letzteNummer_ = 0;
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
        (nummer != nullptr &&
         PyDict_SetItem(d, v->schluessel[static_cast<std::size_t>(Schluessel::zeile)], nummer) != 0) ||
        PyDict_SetItem(d, v->schluessel[static_cast<std::size_t>(Schluessel::fehler)], text) != 0)
        Py_CLEAR(d);
    Py_XDECREF(nummer);
    Py_DECREF(text);
    return d;
}

}  // namespace tarvix_python
