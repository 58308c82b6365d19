// Dicts made whole from their members, their tables laid out in CPython 3.11's form, and the
// check of the objects of a document for the tests.
#define PY_SSIZE_T_CLEAN
#include "python/fresh_dict.h"

#include <cstring>
#include <new>

// The table's layout is CPython's own, from the header of the interpreter the module is built
// for (an extension is built for one minor version, whose layout does not change). A build that
// counts references (Py_REF_DEBUG) counts tables too, which this does not: it takes CPython's way.
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000 && !defined(Py_REF_DEBUG)
#define TARVIX_DICT_TAFEL 1
#define Py_BUILD_CORE 1
#include <internal/pycore_dict.h>
#undef Py_BUILD_CORE
#endif

// CPython's check of a dict's table (exported, declared in an internal header it shares with much
// that C++ does not compile).
extern "C" PyAPI_FUNC(int) _PyDict_CheckConsistency(PyObject* mp, int check_content);

namespace tarvix_python {

namespace {

// Gives up the references of the members.
void freigeben(Mitglied* m, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) {
        Py_DECREF(m[j].schluessel);
        Py_DECREF(m[j].wert);
    }
}

// The dict through CPython's own insertion, member by member.
PyObject* dictUeberCPython(Mitglied* m, std::size_t n) {
#if PY_VERSION_HEX < 0x030D0000
    PyObject* d = n > 5 ? _PyDict_NewPresized(static_cast<Py_ssize_t>(n)) : PyDict_New();
#else
    PyObject* d = PyDict_New();
#endif
    for (std::size_t j = 0; d != nullptr && j < n; ++j)
        if (PyDict_SetItem(d, m[j].schluessel, m[j].wert) != 0) Py_CLEAR(d);
    freigeben(m, n);
    return d;
}

#ifdef TARVIX_DICT_TAFEL

static_assert(sizeof(PyDictUnicodeEntry) == 2 * sizeof(PyObject*) && offsetof(PyDictUnicodeEntry, me_key) == 0 &&
                  offsetof(PyDictUnicodeEntry, me_value) == sizeof(PyObject*),
              "an entry of a table of str keys as CPython lays it out");

// As CPython sizes its tables: of 2^log2 slots, two thirds may hold members (USABLE_FRACTION);
// an index takes one byte up to 2^7 slots, two up to 2^15, four beyond (new_keys_object).
std::size_t nutzbar(unsigned log2) { return (std::size_t(2) << log2) / 3; }
unsigned log2IndexBytes(unsigned log2) { return log2 < 8 ? log2 : log2 < 16 ? log2 + 1 : log2 + 2; }
std::size_t tafelGroesse(unsigned log2) {
    return sizeof(PyDictKeysObject) + (std::size_t(1) << log2IndexBytes(log2)) + sizeof(PyDictUnicodeEntry) * nutzbar(log2);
}
PyDictUnicodeEntry* eintraege(PyDictKeysObject* k) {
    return reinterpret_cast<PyDictUnicodeEntry*>(k->dk_indices + (std::size_t(1) << k->dk_log2_index_bytes));
}
Py_hash_t streuwert(PyObject* s) { return reinterpret_cast<PyASCIIObject*>(s)->hash; }

// Puts the members into the entries 0..n of the table and each entry into the slot where
// CPython's look-up of its hash ends (probed in its order, find_empty_slot). False when a key is
// not an exact str or a slot on the way holds an entry of the same hash (perhaps the same key):
// CPython's insertion then handles them.
template <class Index>
bool einordnen(Index* plaetze, std::size_t maske, PyDictUnicodeEntry* e, const Mitglied* m, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) {
        PyObject* schluessel = m[j].schluessel;
        if (!PyUnicode_CheckExact(schluessel)) return false;
        Py_hash_t hash = streuwert(schluessel);
        if (hash == -1 && (hash = PyObject_Hash(schluessel)) == -1) return false;
        e[j] = PyDictUnicodeEntry{schluessel, m[j].wert};
        std::size_t stoerung = static_cast<std::size_t>(hash);
        std::size_t i = stoerung & maske;
        for (Index ix; (ix = plaetze[i]) >= 0;) {
            if (streuwert(e[ix].me_key) == hash) return false;
            stoerung >>= 5;  // CPython's PERTURB_SHIFT
            i = (i * 5 + stoerung + 1) & maske;
        }
        plaetze[i] = static_cast<Index>(j);
    }
    return true;
}

// The table of the members, as CPython lays out a dict of str keys: the entries in their order,
// the slots pointing to them, the rest empty. nullptr when CPython's insertion must decide (see
// einordnen) or, with a Python error set, without memory. The table holds the members' pointers
// but takes their references only when used.
PyDictKeysObject* neueTafel(const Mitglied* m, std::size_t n) {
    unsigned log2 = 3;  // CPython's smallest table: 8 slots (PyDict_LOG_MINSIZE)
    while (nutzbar(log2) < n) ++log2;
    if (log2 > 30) return nullptr;
    auto* k = static_cast<PyDictKeysObject*>(PyObject_Malloc(tafelGroesse(log2)));
    if (k == nullptr) {
        PyErr_NoMemory();
        return nullptr;
    }
    k->dk_refcnt = 1;
    k->dk_log2_size = static_cast<std::uint8_t>(log2);
    k->dk_log2_index_bytes = static_cast<std::uint8_t>(log2IndexBytes(log2));
    k->dk_kind = DICT_KEYS_UNICODE;
    k->dk_version = 0;
    k->dk_usable = static_cast<Py_ssize_t>(nutzbar(log2) - n);
    k->dk_nentries = static_cast<Py_ssize_t>(n);
    std::memset(k->dk_indices, 0xff, std::size_t(1) << k->dk_log2_index_bytes);
    PyDictUnicodeEntry* e = eintraege(k);
    std::memset(static_cast<void*>(e + n), 0, sizeof(PyDictUnicodeEntry) * (nutzbar(log2) - n));
    const std::size_t maske = (std::size_t(1) << log2) - 1;
    const bool eingeordnet = log2 < 8    ? einordnen(reinterpret_cast<std::int8_t*>(k->dk_indices), maske, e, m, n)
                             : log2 < 16 ? einordnen(reinterpret_cast<std::int16_t*>(k->dk_indices), maske, e, m, n)
                                         : einordnen(reinterpret_cast<std::int32_t*>(k->dk_indices), maske, e, m, n);
    if (eingeordnet) return k;
    PyObject_Free(k);
    return nullptr;
}

// A new dict with table k of the members m (whose references k now holds). nullptr, with a
// Python error set, when no dict could be made: k is then freed and the references given up.
// mitBehaeltern as for DictBauer::dict.
PyObject* dictMitTafel(PyDictKeysObject* k, Mitglied* m, std::size_t n, bool mitBehaeltern) {
    PyObject* d = PyDict_New();
    auto* dict = reinterpret_cast<PyDictObject*>(d);
    if (d == nullptr) {
        PyObject_Free(k);
        freigeben(m, n);
        return nullptr;
    }
    // PyDict_New's dict holds CPython's shared empty table, which no dict frees: handing it back
    // is what dropping the last reference a dict has to it does.
    PyDictKeysObject* leer = dict->ma_keys;
    if (dict->ma_values != nullptr || dict->ma_used != 0 || leer->dk_nentries != 0 || leer->dk_refcnt < 2) {
        PyObject_Free(k);  // not the dict this expects: CPython fills it
        for (std::size_t j = 0; d != nullptr && j < n; ++j)
            if (PyDict_SetItem(d, m[j].schluessel, m[j].wert) != 0) Py_CLEAR(d);
        freigeben(m, n);
        return d;
    }
    --leer->dk_refcnt;
    dict->ma_keys = k;
    dict->ma_used = static_cast<Py_ssize_t>(n);
    // As CPython keeps it: a dict is tracked by the collector once it holds what may be part of
    // a cycle (a list always, a tuple only while it is tracked itself); str keys never are.
    for (std::size_t j = 0; mitBehaeltern && j < n; ++j) {
        PyObject* w = m[j].wert;
        if (!PyType_IS_GC(Py_TYPE(w))) continue;
        if (PyList_CheckExact(w) || (PyObject_IS_GC(w) && (!PyTuple_CheckExact(w) || PyObject_GC_IsTracked(w)))) {
            if (!PyObject_GC_IsTracked(d)) PyObject_GC_Track(d);
            break;
        }
    }
    return d;
}

#endif

}  // namespace

// The table laid out for one sequence of keys, with its values empty: the image copied for every
// dict of that form. It holds a reference to each of its keys.
struct DictBauer::Vorlage {
    std::uint64_t form = 0;
    std::size_t n = 0;
    std::size_t groesse = 0;
    std::unique_ptr<unsigned char[]> bild;
};

DictBauer::DictBauer() : vorlagen_(new Vorlage[kFormen]) {}

DictBauer::~DictBauer() {
#ifdef TARVIX_DICT_TAFEL
    for (std::size_t i = 0; i < formen_; ++i) {
        const PyDictUnicodeEntry* e = eintraege(reinterpret_cast<PyDictKeysObject*>(vorlagen_[i].bild.get()));
        for (std::size_t j = 0; j < vorlagen_[i].n; ++j) Py_DECREF(e[j].me_key);
    }
#endif
}

PyObject* DictBauer::dict(Mitglied* m, std::size_t n, std::uint64_t form, bool mitBehaeltern) {
#ifdef TARVIX_DICT_TAFEL
    if (form != 0) {
        for (std::size_t i = 0; i < formen_; ++i) {
            const Vorlage& v = vorlagen_[i];
            if (v.form != form) continue;
            auto* bild = reinterpret_cast<PyDictKeysObject*>(v.bild.get());
            if (v.n != n) break;  // not the form's keys: laid out anew below
            auto* k = static_cast<PyDictKeysObject*>(PyObject_Malloc(v.groesse));
            if (k == nullptr) {
                freigeben(m, n);
                return PyErr_NoMemory();
            }
            std::memcpy(static_cast<void*>(k), bild, v.groesse);
            PyDictUnicodeEntry* e = eintraege(k);
            for (std::size_t j = 0; j < n; ++j) e[j].me_value = m[j].wert;
            return dictMitTafel(k, m, n, mitBehaeltern);
        }
    }
    PyDictKeysObject* k = neueTafel(m, n);
    if (k == nullptr && PyErr_Occurred()) {
        freigeben(m, n);
        return nullptr;
    }
    if (k != nullptr) {
        bool bekannt = false;
        for (std::size_t i = 0; i < formen_; ++i) bekannt = bekannt || vorlagen_[i].form == form;
        if (form != 0 && !bekannt && formen_ < kFormen) {
            Vorlage& v = vorlagen_[formen_];
            v.groesse = tafelGroesse(k->dk_log2_size);
            v.bild.reset(new (std::nothrow) unsigned char[v.groesse]);
            if (v.bild != nullptr) {
                std::memcpy(v.bild.get(), static_cast<const void*>(k), v.groesse);
                PyDictUnicodeEntry* e = eintraege(reinterpret_cast<PyDictKeysObject*>(v.bild.get()));
                for (std::size_t j = 0; j < n; ++j) {
                    Py_INCREF(e[j].me_key);
                    e[j].me_value = nullptr;
                }
                v.form = form;
                v.n = n;
                ++formen_;
            }
        }
        return dictMitTafel(k, m, n, mitBehaeltern);
    }
#else
    (void)form;
    (void)mitBehaeltern;
#endif
    return dictUeberCPython(m, n);
}

bool objekteStimmig(PyObject* obj) {
    if (PyUnicode_Check(obj)) return _PyUnicode_CheckConsistency(obj, 1) != 0;
    if (PyList_Check(obj)) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(obj); ++i)
            if (!objekteStimmig(PyList_GET_ITEM(obj, i))) return false;
        return true;
    }
    if (!PyDict_Check(obj)) return true;
    if (!_PyDict_CheckConsistency(obj, 1)) return false;
    Py_ssize_t pos = 0, n = 0;
    PyObject *k = nullptr, *v = nullptr;
    while (PyDict_Next(obj, &pos, &k, &v)) {
        ++n;
        if (PyDict_GetItemWithError(obj, k) != v || !objekteStimmig(k) || !objekteStimmig(v)) return false;
    }
    return n == PyDict_Size(obj);
}

}  // namespace tarvix_python
