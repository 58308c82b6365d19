// The Python writer of the result document: dicts, lists, ints and strs built with the C API as
// schreibeErgebnis walks the result, equal to json.loads of the batch line (keys, their order,
// values and their types).
#define PY_SSIZE_T_CLEAN
#include "python/result_objects.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/batch.h"
#include "core/result_line.h"
#include "platform/vemoutil/message_texts.h"

namespace tarvix_python {

using tarvix_core::Schluessel;

namespace {

constexpr std::size_t kHoechstensMitglieder = 8;
static_assert(tarvix_core::kSchluesselAnzahl <= 256, "a fixed key's number takes 8 bits");
// Where no fixed key was named yet: inside a list, and in a container before its first key.
constexpr std::uint32_t kOhneSchluessel = tarvix_core::kSchluesselAnzahl;

// The members of a dict of fixed keys while the dict is not yet made: the numbers of their keys
// (8 bits each, the first in the lowest byte), their values, and which of them are containers
// (a bit each), made anew for every document. vergleich: the values again, with nullptr for the
// containers, and streuwert their hash, both as the members come.
struct Mitglieder {
    std::uint64_t folge;
    std::uint64_t streuwert;
    std::uint32_t behaelter;
    std::uint32_t n;
    PyObject* wert[kHoechstensMitglieder];
    PyObject* vergleich[kHoechstensMitglieder];

    void beginne() {
        folge = 0;
        streuwert = 0;
        behaelter = 0;
        n = 0;
    }
    void dazu(std::uint32_t fest, PyObject* w, bool istBehaelter) {
        const std::uint32_t i = n++;
        wert[i] = w;
        folge |= std::uint64_t(fest) << (8 * i);
        if (istBehaelter) {
            behaelter |= std::uint32_t(1) << i;
            vergleich[i] = nullptr;
        } else {
            vergleich[i] = w;
            streuwert = (streuwert ^ reinterpret_cast<std::uintptr_t>(w)) * 0x9E3779B97F4A7C15ull;
        }
    }
    // The key of member i, the fixed keys being feste.
    PyObject* schluessel(PyObject* const* feste, std::uint32_t i) const { return feste[folge >> (8 * i) & 0xFF]; }
};

// The dicts of fixed keys whose texts and numbers repeat from document to document: a report of
// the same error, rule, index and running number, an entry of the configuration. Each such dict
// is made as a copy of one made before, which takes the table of keys and values whole; only its
// containers (a report's "felder") are then put in. With the public API that is far cheaper than
// a new dict filled a member at a time. Open addressing by the keys and the objects of the
// values (a dict kept holds its values, so no other object can take the address of one while
// it is kept); the table stops taking dicts when three quarters full.
class Vorlagen {
public:
    struct Eintrag {
        PyObject* vorlage = nullptr;  // holds the values, so the pointers in m.vergleich stay theirs
        Mitglieder m = {};
    };

    // The entry of these members, or the empty one where they would go; nullptr when neither is
    // found within a few steps.
    Eintrag* finde(const Mitglieder& m) {
        const std::uint64_t h = (m.streuwert ^ m.folge) * 0x9E3779B97F4A7C15ull;
        std::size_t i = static_cast<std::size_t>(h >> (64 - kBits));
        for (int schritt = 0; schritt < 16; ++schritt, i = (i + 1) & (kGroesse - 1)) {
            Eintrag& e = eintraege_[i];
            if (e.vorlage == nullptr || gleich(e.m, m)) return &e;
        }
        return nullptr;
    }

    // Keeps d (made from these members, the fixed keys being schluessel) as the entry's dict to
    // copy; a failure only means no copy.
    void merke(Eintrag& e, const Mitglieder& m, PyObject* const* schluessel, PyObject* d) {
        if (belegt_ >= kGroesse / 4 * 3 || e.vorlage != nullptr) return;
        PyObject* v = PyDict_Copy(d);
        for (std::uint32_t i = 0; v != nullptr && i < m.n; ++i)
            if ((m.behaelter >> i & 1) != 0 && PyDict_SetItem(v, m.schluessel(schluessel, i), Py_None) != 0)
                Py_CLEAR(v);
        if (v == nullptr) {
            PyErr_Clear();
            return;
        }
        e.m = m;
        e.vorlage = v;
        ++belegt_;
    }

private:
    static constexpr int kBits = 10;
    static constexpr std::size_t kGroesse = std::size_t(1) << kBits;

    static bool gleich(const Mitglieder& vorlage, const Mitglieder& m) {
        if (vorlage.folge != m.folge || vorlage.streuwert != m.streuwert || vorlage.n != m.n ||
            vorlage.behaelter != m.behaelter)
            return false;
        return std::memcmp(vorlage.vergleich, m.vergleich, m.n * sizeof(PyObject*)) == 0;
    }

    Eintrag eintraege_[kGroesse];
    std::size_t belegt_ = 0;
};

// What every document shares, made once and kept for the life of the process (the GIL guards
// it): the fixed keys, interned, per error number its int and its message text, the texts of
// rules and of the configuration, and the dicts to copy.
struct Vorrat {
    PyObject* schluessel[tarvix_core::kSchluesselAnzahl] = {};
    struct Meldung {
        PyObject* fehler;
        PyObject* text;
    };
    std::unordered_map<long, Meldung> meldungen;
    // The name of a report's rule and the file, key and value of a configuration entry: a few
    // hundred texts that every document repeats. Up to kHoechstensTexte, then made anew each time.
    static constexpr std::size_t kHoechstensTexte = 4096;
    std::unordered_map<std::string, PyObject*> texte;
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
    Vorlagen vorlagen;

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

// The form of the writer that schreibeErgebnis calls. A list is made with its length and its
// elements set in place. A dict is made when its first member comes: for the fields, with room
// for all of them, and filled as they come; one of fixed keys waits until it closes, and is then
// made as a copy (see Vorlagen) or anew. The containers being filled are held on a stack. A
// failed allocation leaves a Python error set and marks the document as failed: what was made
// is released, and nothing more is made.
class PythonSchreiber {
public:
    explicit PythonSchreiber(Vorrat& v) : v_(v) {}
    ~PythonSchreiber() {
        for (int i = 0; i <= tiefe_; ++i) gibFrei(stapel_[i]);
        Py_XDECREF(wurzel_);
    }

    void objekt(std::size_t n) { auf(Art::offen, nullptr, n); }
    void objektEnde() { zu(); }
    void liste(std::size_t n) {
        PyObject* l = PyList_New(static_cast<Py_ssize_t>(n));
        if (l == nullptr) fehlt();
        auf(Art::liste, l, n);
    }
    void listeEnde() { zu(); }

    void schluessel(Schluessel k) {
        fest_ = static_cast<std::uint32_t>(k);
        Ebene& e = oben();
        if (e.art == Art::offen) {
            e.art = Art::fest;
            e.m.beginne();
            e.wiederkehrend = true;
        }
    }

    void zahl(long z) {
        // The error number of a report: one of a few hundred, each made once.
        if (fest_ == static_cast<std::uint32_t>(Schluessel::fehler)) {
            const Vorrat::Meldung* m = meldung(z);
            if (m == nullptr) return fehlt();
            Py_INCREF(m->fehler);
            return wert(m->fehler, true);
        }
        // Python keeps one object of each small int.
        wert(PyLong_FromLong(z), z >= -5 && z <= 256);
    }

    void text(const std::string& latin1Text) {
        switch (static_cast<Schluessel>(fest_)) {
            case Schluessel::regel:
            case Schluessel::datei:
            case Schluessel::schluessel:
            case Schluessel::wert: return wert(wiederkehrend(latin1Text), true);
            default: wert(latin1(latin1Text), latin1Text.size() <= 1);  // Python keeps those of one character
        }
    }
    // The same texts as the keys of "felder", in nearly every report.
    void kennung(const std::string& k) { wert(kennungText(k), true); }

    void feld(const vemo::FeldAdresse& a, const std::string& w, bool) {
        Ebene& e = oben();
        if (e.art != Art::strom) {
            if (e.art == Art::offen || e.art == Art::fest) streuen();
            if (e.art != Art::strom) return fehlt();
        }
        PyObject* s = feldSchluessel(a);
        PyObject* t = s != nullptr ? latin1(w) : nullptr;
        if (t == nullptr || PyDict_SetItem(e.behaelter, s, t) != 0) fehlt();
        Py_XDECREF(t);
        Py_XDECREF(s);
    }

    void meldungsText(long fehler) {
        const Vorrat::Meldung* m = meldung(fehler);
        if (m == nullptr) return fehlt();
        Py_INCREF(m->text);
        wert(m->text, true);
    }

    // The finished document (new reference), nullptr after a failure.
    PyObject* ergebnis() {
        if (kaputt_ || tiefe_ != 0) return nullptr;
        PyObject* w = wurzel_;
        wurzel_ = nullptr;
        return w;
    }

private:
    // keine: the level of the document itself; offen: a dict of which no member came yet; fest:
    // a dict of fixed keys whose members wait in m; strom: a dict made, filled as its members
    // come; liste: a list.
    enum class Art { keine, offen, fest, strom, liste };

    // A container being filled, with the key it goes in under.
    struct Ebene {
        Art art = Art::keine;
        PyObject* behaelter = nullptr;  // of strom and liste (nullptr when it could not be made)
        std::size_t groesse = 0;        // what objekt or liste said
        Py_ssize_t naechstes = 0;       // of a list: the element to set next
        Mitglieder m;                   // of fest
        bool wiederkehrend = true;      // of fest: every value but the containers one kept for all documents
        std::uint32_t fest = 0;         // the key it goes in under
    };

    Ebene& oben() { return stapel_[tiefe_]; }

    static void gibFrei(Ebene& e) {
        Py_CLEAR(e.behaelter);
        if (e.art == Art::fest)
            for (std::uint32_t i = 0; i < e.m.n; ++i) Py_DECREF(e.m.wert[i]);
        e.art = Art::keine;
    }

    void auf(Art art, PyObject* behaelter, std::size_t groesse) {
        if (tiefe_ == kTiefe) {  // deeper than any document: cannot happen, but stays safe
            Py_XDECREF(behaelter);
            ++zuTief_;
            return fehlt();
        }
        Ebene& e = stapel_[++tiefe_];
        e.art = art;
        e.behaelter = behaelter;
        e.groesse = groesse;
        e.naechstes = 0;
        e.fest = fest_;
        fest_ = kOhneSchluessel;
    }

    void zu() {
        if (zuTief_ > 0) {
            --zuTief_;
            return;
        }
        if (tiefe_ == 0) return fehlt();
        Ebene& e = oben();
        PyObject* fertig;
        if (e.art == Art::fest) {
            fertig = kaputt_ ? nullptr : baueFest(e);
        } else if (e.art == Art::offen) {
            fertig = PyDict_New();
        } else {
            fertig = e.behaelter;
            e.behaelter = nullptr;
        }
        gibFrei(e);
        fest_ = e.fest;
        --tiefe_;
        if (fertig == nullptr) return fehlt();
        wert(fertig, false, true);
    }

    // The dict of fixed keys from its members (which stay with the Ebene).
    PyObject* baueFest(const Ebene& e) {
        const Mitglieder& m = e.m;
        Vorlagen::Eintrag* vorlage = e.wiederkehrend ? v_.vorlagen.finde(m) : nullptr;
        if (vorlage != nullptr && vorlage->vorlage != nullptr) {
            PyObject* d = PyDict_Copy(vorlage->vorlage);
            for (std::uint32_t b = m.behaelter, i = 0; d != nullptr && b != 0; b >>= 1, ++i)
                if ((b & 1) != 0 && PyDict_SetItem(d, m.schluessel(v_.schluessel, i), m.wert[i]) != 0) Py_CLEAR(d);
            return d;
        }
        PyObject* d = neuesDict(e.groesse);
        for (std::uint32_t i = 0; d != nullptr && i < m.n; ++i)
            if (PyDict_SetItem(d, m.schluessel(v_.schluessel, i), m.wert[i]) != 0) Py_CLEAR(d);
        if (d != nullptr && vorlage != nullptr) v_.vorlagen.merke(*vorlage, m, v_.schluessel, d);
        return d;
    }

    // The dict being filled becomes one filled as its members come: for the fields, and for a
    // dict of more fixed keys than wait in an Ebene.
    void streuen() {
        Ebene& e = oben();
        PyObject* d = neuesDict(e.groesse);
        if (e.art == Art::fest) {
            for (std::uint32_t i = 0; i < e.m.n; ++i) {
                if (d != nullptr && PyDict_SetItem(d, e.m.schluessel(v_.schluessel, i), e.m.wert[i]) != 0) Py_CLEAR(d);
                Py_DECREF(e.m.wert[i]);
            }
        }
        e.art = Art::strom;
        e.behaelter = d;
        if (d == nullptr) fehlt();
    }

    // Takes the reference to w, the value of the key fest_ in a dict or the next element of a
    // list. stabil: one of the objects kept for every document; behaelter: a container. The two
    // usual cases here, the rest in wertSonst.
    void wert(PyObject* w, bool stabil, bool behaelter = false) {
        Ebene& e = oben();
        if (w != nullptr) {
            if (e.art == Art::fest && e.m.n < kHoechstensMitglieder) {
                e.m.dazu(fest_, w, behaelter);
                e.wiederkehrend = e.wiederkehrend && (stabil || behaelter);
                return;
            }
            if (e.art == Art::liste && e.behaelter != nullptr && e.naechstes < PyList_GET_SIZE(e.behaelter)) {
                PyList_SET_ITEM(e.behaelter, e.naechstes++, w);
                return;
            }
        }
        wertSonst(w);
    }

    [[gnu::noinline]] void wertSonst(PyObject* w) {
        if (w == nullptr) return fehlt();
        Ebene& e = oben();
        if (e.art == Art::fest) streuen();  // more fixed keys than wait in an Ebene
        if (e.art == Art::strom) {
            if (e.behaelter != nullptr && fest_ != kOhneSchluessel &&
                PyDict_SetItem(e.behaelter, v_.schluessel[fest_], w) == 0) {
                Py_DECREF(w);
                return;
            }
        } else if (e.art == Art::keine && tiefe_ == 0 && wurzel_ == nullptr && !kaputt_) {
            wurzel_ = w;
            return;
        }
        Py_DECREF(w);  // a value without its key, a second document, or a hole
        fehlt();
    }

    // A text that repeats from document to document, kept in the Vorrat (new reference).
    PyObject* wiederkehrend(const std::string& t) {
        auto it = v_.texte.find(t);
        if (it != v_.texte.end()) {
            Py_INCREF(it->second);
            return it->second;
        }
        PyObject* s = latin1(t);
        if (s != nullptr && v_.texte.size() < Vorrat::kHoechstensTexte) {
            Py_INCREF(s);
            v_.texte.emplace(t, s);
        }
        return s;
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

    // The number and the text of a report's error: the number comes first, the text last, so
    // the one looked up last is asked for again.
    const Vorrat::Meldung* meldung(long fehler) {
        if (letzteMeldung_ != nullptr && letzteNummer_ == fehler) return letzteMeldung_;
        auto it = v_.meldungen.find(fehler);
        if (it == v_.meldungen.end()) {
            PyObject* zahl = PyLong_FromLong(fehler);
            PyObject* text = zahl != nullptr ? latin1(vemo::meldungsText(fehler)) : nullptr;
            if (text == nullptr) {
                Py_XDECREF(zahl);
                return nullptr;
            }
            it = v_.meldungen.emplace(fehler, Vorrat::Meldung{zahl, text}).first;
        }
        letzteNummer_ = fehler;
        return letzteMeldung_ = &it->second;
    }

    void fehlt() {
        kaputt_ = true;
        if (!PyErr_Occurred()) PyErr_NoMemory();
    }

    static constexpr int kTiefe = 8;
    Vorrat& v_;
    Ebene stapel_[kTiefe + 1];              // the containers being filled, the last one innermost; [0]: the
    int tiefe_ = 0;                         // level of the document itself
    int zuTief_ = 0;                        // containers opened beyond kTiefe, not made
    std::uint32_t fest_ = kOhneSchluessel;  // the fixed key of the next member
    PyObject* wurzel_ = nullptr;
    bool kaputt_ = false;
    long letzteNummer_ = 0;
    const Vorrat::Meldung* letzteMeldung_ = nullptr;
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
