// The Python writer of the result document: dicts, lists, ints and strs built with the C API as
// schreibeErgebnis walks the result, equal to json.loads of the batch line (keys, their order,
// values and their types).
#define PY_SSIZE_T_CLEAN
#include "python/result_objects.h"

#include <cstdint>
#include <cstring>
#include <new>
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
// it): the fixed keys, interned, per error number its int and its message text, the field keys
// and the tables of the dicts of fixed keys.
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
    // The dicts of every document, with the tables of the fixed keys' forms.
    DictBauer dicts;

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

// A new str of the n ASCII bytes, made as PyUnicode_New makes a compact ASCII str. On CPython
// 3.11, whose layout of a str the public header gives, without PyUnicode_New's choice of kind and
// checks of size: a third of its cost, and most values of a return are such strs.
[[gnu::always_inline]] inline PyObject* asciiText(const char* daten, std::size_t n) {
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
    auto* u = static_cast<PyASCIIObject*>(PyObject_Malloc(sizeof(PyASCIIObject) + n + 1));
    if (u == nullptr) return PyErr_NoMemory();
    PyObject_Init(reinterpret_cast<PyObject*>(u), &PyUnicode_Type);
    u->length = static_cast<Py_ssize_t>(n);
    u->hash = -1;
    decltype(u->state) zustand{};
    zustand.kind = PyUnicode_1BYTE_KIND;
    zustand.compact = 1;
    zustand.ascii = 1;
    zustand.ready = 1;
    u->state = zustand;
    u->wstr = nullptr;
    char* ziel = reinterpret_cast<char*>(u + 1);
#else
    PyObject* u = PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
    if (u == nullptr) return nullptr;
    char* ziel = static_cast<char*>(PyUnicode_DATA(u));
#endif
    vemo::kurzKopieren(ziel, daten, n);
    ziel[n] = '\0';
    return reinterpret_cast<PyObject*>(u);
}

// A number as an int. Indexes, running numbers and results are CPython's own kept ints (those
// from 0 to 256 are held here too, so that they are had without a call).
[[gnu::noinline]] PyObject* neueZahl(long z) { return PyLong_FromLong(z); }
[[gnu::always_inline]] inline PyObject* ganzeZahl(long z) {
    static PyObject* klein[257] = {};
    if (z < 0 || z > 256 || klein[z] == nullptr) {
        PyObject* n = neueZahl(z);
        if (z >= 0 && z <= 256 && n != nullptr) {
            Py_INCREF(n);
            klein[z] = n;
        }
        return n;
    }
    Py_INCREF(klein[z]);
    return klein[z];
}

// The kept str of one byte (0 to 255) or, for 256, the empty str.
[[gnu::noinline]] PyObject* kurzerText(unsigned zeichen) {
    static PyObject* kurz[257] = {};
    PyObject*& k = kurz[zeichen];
    if (k == nullptr) {
        const char c = static_cast<char>(zeichen);
        k = PyUnicode_DecodeLatin1(&c, zeichen == 256 ? 0 : 1, nullptr);
    }
    Py_XINCREF(k);
    return k;
}
[[gnu::noinline]] PyObject* langerText(const std::string& s) {
    return PyUnicode_DecodeLatin1(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
}
// A text of ISO 8859-1 as a str. Most values of a return are ASCII of two to sixteen bytes
// (amounts, markers, codes): their str is made with its kind known and the bytes copied, without
// CPython's search for the highest character. One byte and the empty text are CPython's own kept
// strs (a fifth of the values: markers, rule numbers), held here too so that they are had
// without a call. Inlined where the values of a document are laid out, so that only the
// allocation is a call.
[[gnu::always_inline]] inline PyObject* latin1(const std::string& s) {
    const std::size_t n = s.size();
    if (n - 2 <= 14) {
        std::uint64_t vorn = 0, hinten = 0;
        vemo::kurzAlsWorte(s.data(), n, vorn, hinten);
        if (((vorn | hinten) & 0x8080808080808080ull) == 0) return asciiText(s.data(), n);
    } else if (n <= 1) {
        return kurzerText(n == 0 ? 256 : static_cast<unsigned char>(s[0]));
    }
    return langerText(s);
}

// The form of the writer that schreibeErgebnis calls. A list is made with its length and its
// elements set in place; an object's members are gathered (the key's reference with each value)
// and the dict is made whole at its end (DictBauer), with the form of its keys when they are all
// fixed ones. The containers being filled are held on a stack. A failed allocation leaves a
// Python error set and a hole (nullptr) that ends the building: every object made so far is
// released by its container or by the writer.
class PythonSchreiber {
public:
    explicit PythonSchreiber(Vorrat& v) : v_(v) {}
    ~PythonSchreiber() {
        for (int i = 0; i < tiefe_; ++i) Py_XDECREF(stapel_[i].liste);
        for (std::size_t j = 0; j < anzahl_; ++j) {
            Py_DECREF(mitglieder_[j].schluessel);
            Py_DECREF(mitglieder_[j].wert);
        }
        if (mitglieder_ != vorOrt_) delete[] mitglieder_;
        Py_XDECREF(wurzel_);
    }
    PythonSchreiber(const PythonSchreiber&) = delete;
    PythonSchreiber& operator=(const PythonSchreiber&) = delete;

    void objekt(std::size_t) {
        if (Ebene* e = auf(false, nullptr)) {
            e->anfang = anzahl_;
            e->form = 0;
            e->festeSchluessel = 0;
            e->mitBehaeltern = false;
        }
    }
    void objektEnde() {
        Ebene* e = oben_;
        if (e == nullptr || e->istListe) return fehlt();
        const std::size_t n = anzahl_ - e->anfang;
        const std::uint64_t form = e->festeSchluessel == n && n <= kFormHoechstens ? e->form : 0;
        anzahl_ = e->anfang;  // the dict takes the members' references
        PyObject* d = v_.dicts.dict(mitglieder_ + e->anfang, n, form, e->mitBehaeltern);
        zu();
        behaelter(d);
    }
    void liste(std::size_t n) {
        PyObject* l = PyList_New(static_cast<Py_ssize_t>(n));
        Ebene* e = auf(true, l);
        if (e == nullptr) return Py_XDECREF(l);
        e->naechstes = 0;
        if (l == nullptr) fehlt();
    }
    void listeEnde() {
        Ebene* e = oben_;
        if (e == nullptr || !e->istListe) return fehlt();
        PyObject* l = e->liste;
        e->liste = nullptr;
        zu();
        if (l != nullptr) behaelter(l);
    }

    void schluessel(Schluessel k) {
        schluesselNummer_ = static_cast<std::size_t>(k);
        schluessel_ = v_.schluessel[schluesselNummer_];
    }
    // An error number ("fehler" of a report) is the int kept with its message text.
    [[gnu::always_inline]] void zahl(long z) {
        if (schluesselNummer_ != static_cast<std::size_t>(Schluessel::fehler)) return wert(ganzeZahl(z));
        const Vorrat::Meldung* m = meldung(z);
        if (m == nullptr) return fehlt();
        Py_INCREF(m->fehler);
        wert(m->fehler);
    }
    [[gnu::always_inline]] void text(const std::string& latin1Text) { wert(latin1(latin1Text)); }
    // The same texts as the keys of "felder", in nearly every report.
    void kennung(const std::string& k) { wert(kennungText(k)); }

    [[gnu::always_inline]] void feld(const vemo::FeldAdresse& a, const std::string& w, bool) {
        PyObject* s = feldSchluessel(a);
        PyObject* t = s != nullptr ? latin1(w) : nullptr;
        Ebene* e = oben_;
        if (t != nullptr && e != nullptr && !e->istListe && anzahl_ < kapazitaet_) {
            mitglieder_[anzahl_++] = Mitglied{s, t};  // no fixed key: the dict has no form
            return;
        }
        mitgliedLangsam(s, t);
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
    // The fixed keys of a dict, 5 bits each, name its form: at most 12 of them.
    static constexpr std::size_t kFormHoechstens = 12;
    static_assert(tarvix_core::kSchluesselAnzahl < 32, "a fixed key's number and 1 take at most 5 bits");

    // A container being filled, with the key it goes in under.
    struct Ebene {
        bool istListe;
        PyObject* liste;              // of a list: the list (nullptr: none could be made)
        Py_ssize_t naechstes;         // of a list: the element to set next
        std::size_t anfang;           // of an object: its first member in mitglieder_
        std::uint64_t form;           // of an object: the numbers of its fixed keys (each + 1)
        std::size_t festeSchluessel;  // of an object: how many of its members have a fixed key
        bool mitBehaeltern;           // of an object: a member's value is a list or a dict
        PyObject* schluessel;         // the key in the container around it
        std::size_t schluesselNummer;
    };

    // A new container on the stack (of a list: the list, nullptr when none could be made);
    // nullptr, and the list left to the caller, when the stack is full (deeper than any
    // document: cannot happen, but stays safe).
    Ebene* auf(bool istListe, PyObject* liste) {
        if (tiefe_ == kTiefe) {
            fehlt();
            return nullptr;
        }
        Ebene& e = stapel_[tiefe_++];
        e.istListe = istListe;
        e.liste = liste;
        e.schluessel = schluessel_;
        e.schluesselNummer = schluesselNummer_;
        oben_ = &e;
        return &e;
    }
    void zu() {
        const Ebene& e = stapel_[--tiefe_];
        schluessel_ = e.schluessel;
        schluesselNummer_ = e.schluesselNummer;
        oben_ = tiefe_ > 0 ? &stapel_[tiefe_ - 1] : nullptr;
    }

    // A list or dict just made, as wert puts it in.
    void behaelter(PyObject* w) {
        if (oben_ != nullptr && !oben_->istListe) oben_->mitBehaeltern = true;
        wert(w);
    }

    // Takes the reference to w: an element of the list being filled, a member under the current
    // fixed key, or the document. What is not the usual case goes to wertLangsam.
    [[gnu::always_inline]] void wert(PyObject* w) {
        Ebene* e = oben_;
        if (w != nullptr && e != nullptr) {
            if (!e->istListe) {
                if (anzahl_ < kapazitaet_) {
                    Py_INCREF(schluessel_);
                    mitglieder_[anzahl_++] = Mitglied{schluessel_, w};
                    e->form = e->form << 5 | (schluesselNummer_ + 1);  // beyond 12 members unused
                    ++e->festeSchluessel;
                    return;
                }
            } else if (e->liste != nullptr && e->naechstes < PyList_GET_SIZE(e->liste)) {
                PyList_SET_ITEM(e->liste, e->naechstes++, w);
                return;
            }
        }
        wertLangsam(w);
    }
    [[gnu::noinline]] void wertLangsam(PyObject* w) {
        if (w == nullptr) return fehlt();
        Ebene* e = oben_;
        if (e == nullptr) {
            if (wurzel_ == nullptr)
                wurzel_ = w;
            else
                Py_DECREF(w);  // more than one document
            return;
        }
        if (!e->istListe) {
            if (!wachse()) {
                Py_DECREF(w);
                return fehlt();
            }
            return wert(w);
        }
        Py_DECREF(w);
        if (e->liste != nullptr) fehlt();  // more elements than the list was made for
    }
    // A member of "felder" (both references taken, either may be nullptr) when feld cannot add
    // it at once.
    [[gnu::noinline]] void mitgliedLangsam(PyObject* s, PyObject* t) {
        Ebene* e = oben_;
        if (s == nullptr || t == nullptr || e == nullptr || e->istListe || !wachse()) {
            Py_XDECREF(s);
            Py_XDECREF(t);
            return fehlt();
        }
        mitglieder_[anzahl_++] = Mitglied{s, t};
    }

    // Room for twice as many members (false without memory).
    bool wachse() {
        const std::size_t neu = 2 * kapazitaet_;
        auto* m = new (std::nothrow) Mitglied[neu];
        if (m == nullptr) return false;
        std::memcpy(static_cast<void*>(m), mitglieder_, anzahl_ * sizeof(Mitglied));
        if (mitglieder_ != vorOrt_) delete[] mitglieder_;
        mitglieder_ = m;
        kapazitaet_ = neu;
        return true;
    }

    // The key of a field as feldSchluesselText writes it. The usual key (seven characters, index
    // and running number 1) is taken from the store by its bytes: the seven and the zero behind
    // them make one 64-bit number.
    [[gnu::always_inline]] PyObject* feldSchluessel(const vemo::FeldAdresse& a) {
        if (a.index == 1 && a.lfdNr == 1) return kennungText(a.feldkennung);
        return vollerSchluessel(a);
    }
    [[gnu::noinline]] static PyObject* vollerSchluessel(const vemo::FeldAdresse& a) {
        return latin1(a.feldkennung + "/" + std::to_string(a.index) + "/" + std::to_string(a.lfdNr));
    }

    // A Feldkennung as a str. One of seven characters is taken from the store by its bytes: the
    // seven and the zero behind them make one 64-bit number.
    [[gnu::always_inline]] PyObject* kennungText(const std::string& k) {
        if (k.size() == 7) {
            std::uint64_t n = 0;
            std::memcpy(&n, k.c_str(), sizeof n);
            PyObject** platz = n != 0 ? &v_.kennungen.platz(n) : nullptr;  // zero: an empty entry's number
            if (platz != nullptr && *platz != nullptr) {
                Py_INCREF(*platz);
                return *platz;
            }
            if (platz != nullptr) return neueKennung(*platz, k);
        }
        return latin1(k);
    }
    // The str of a Feldkennung not yet kept, kept in platz if the table takes it.
    [[gnu::noinline]] PyObject* neueKennung(PyObject*& platz, const std::string& k) {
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
    static constexpr std::size_t kVorOrt = 256;  // members held without an allocation
    Vorrat& v_;
    PyObject* schluessel_ = nullptr;  // borrowed: the interned fixed key of the next member
    std::size_t schluesselNummer_ = tarvix_core::kSchluesselAnzahl;
    Ebene stapel_[kTiefe];
    int tiefe_ = 0;
    Ebene* oben_ = nullptr;  // the container being filled: stapel_[tiefe_ - 1]
    Mitglied vorOrt_[kVorOrt];
    Mitglied* mitglieder_ = vorOrt_;  // of the objects being filled, one after the other
    std::size_t anzahl_ = 0;
    std::size_t kapazitaet_ = kVorOrt;
    PyObject* wurzel_ = nullptr;
    bool kaputt_ = false;
    const Vorrat::Meldung* letzte_ = nullptr;  // of the error number letzteNummer_
    long letzteNummer_ = 0;
};

}  // namespace

// Flattened: the walk of the result and the writer become one function, its helpers inlined.
[[gnu::flatten]] PyObject* ergebnisObjekte(const tarvix_core::FallErgebnis& e, const long* zeile) {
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
