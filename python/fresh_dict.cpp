// The table of a dict the module has just made, laid open for filling (CPython 3.11), and the
// check of such dicts for the tests.
#define PY_SSIZE_T_CLEAN
#include "python/fresh_dict.h"

// The table's layout is CPython's own, from the header of the interpreter the module is built
// for (an extension is built for one minor version, whose layout does not change).
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
#define TARVIX_DICT_TAFEL 1
#define Py_BUILD_CORE 1
#include <internal/pycore_dict.h>
#undef Py_BUILD_CORE
#endif

// CPython's check of a dict's table (exported, declared in an internal header it shares with much
// that C++ does not compile).
extern "C" PyAPI_FUNC(int) _PyDict_CheckConsistency(PyObject* mp, int check_content);

namespace tarvix_python {

#ifdef TARVIX_DICT_TAFEL
static_assert(sizeof(FuellTafel::Eintrag) == sizeof(PyDictKeyEntry) &&
                  offsetof(FuellTafel::Eintrag, hash) == offsetof(PyDictKeyEntry, me_hash) &&
                  offsetof(FuellTafel::Eintrag, key) == offsetof(PyDictKeyEntry, me_key) &&
                  offsetof(FuellTafel::Eintrag, value) == offsetof(PyDictKeyEntry, me_value),
              "an entry of the dict's table as CPython lays it out");
#endif

FuellTafel tafelVon(PyObject* dict) {
    FuellTafel t;
    t.dict = dict;
#ifdef TARVIX_DICT_TAFEL
    auto* d = reinterpret_cast<PyDictObject*>(dict);
    PyDictKeysObject* k = d->ma_keys;
    // A combined table of the general kind (as _PyDict_NewPresized makes it; the shared empty
    // table is of another kind) that this dict alone owns, with slots of one or two bytes (a
    // table of up to 2^15 slots, some 21,000 members).
    if (!Py_IS_TYPE(dict, &PyDict_Type) || d->ma_values != nullptr || k->dk_kind != DICT_KEYS_GENERAL ||
        k->dk_refcnt != 1 || k->dk_log2_size > 15 || k->dk_log2_index_bytes > k->dk_log2_size + 1)
        return t;
    t.direkt = true;
    t.plaetze = k->dk_indices;
    t.breit = k->dk_log2_index_bytes != k->dk_log2_size;
    t.maske = (std::size_t(1) << k->dk_log2_size) - 1;
    t.eintraege = reinterpret_cast<FuellTafel::Eintrag*>(DK_ENTRIES(k));
    t.benutzt = &k->dk_nentries;
    t.frei = &k->dk_usable;
    k->dk_version = 0;  // as every change of a table's keys leaves it
#endif
    return t;
}

int mitgliedUeberCPython(FuellTafel& t, PyObject* key, PyObject* value) {
    const int r = PyDict_SetItem(t.dict, key, value);
    t = tafelVon(t.dict);
    return r;
}

bool dictsStimmig(PyObject* obj) {
    if (PyList_Check(obj)) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(obj); ++i)
            if (!dictsStimmig(PyList_GET_ITEM(obj, i))) return false;
        return true;
    }
    if (!PyDict_Check(obj)) return true;
    if (!_PyDict_CheckConsistency(obj, 1)) return false;
    Py_ssize_t pos = 0, n = 0;
    PyObject *k = nullptr, *v = nullptr;
    while (PyDict_Next(obj, &pos, &k, &v)) {
        ++n;
        if (PyDict_GetItemWithError(obj, k) != v || !dictsStimmig(v)) return false;
    }
    return n == PyDict_Size(obj);
}

}  // namespace tarvix_python
