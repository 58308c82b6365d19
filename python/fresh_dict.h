// Members put into a dict that the module has just made and no one else has seen yet.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvix_python {

// The table of a dict made by _PyDict_NewPresized, filled member by member the way CPython 3.11
// fills it, without PyDict_SetItem's look-up and bookkeeping (some 170 instructions a member,
// several times what laying the member out costs). Made by tafelVon, which leaves direkt false
// where this cannot be done (another kind of table or another version of Python): mitglied then
// goes through PyDict_SetItem.
struct FuellTafel {
    // CPython's entry of a member (PyDictKeyEntry; fresh_dict.cpp checks that the two agree).
    struct Eintrag {
        Py_hash_t hash;
        PyObject* key;
        PyObject* value;
    };
    PyObject* dict = nullptr;
    bool direkt = false;      // whether the members are written here
    char* plaetze = nullptr;  // the hash table's slots: the index of an entry, -1 where empty
    bool breit = false;       // slots of two bytes, else of one
    std::size_t maske = 0;
    Eintrag* eintraege = nullptr;
    Py_ssize_t* benutzt = nullptr;  // the table's count of entries made
    Py_ssize_t* frei = nullptr;     // and of entries it has room for

    Py_ssize_t platz(std::size_t i) const {
        if (breit) {
            std::int16_t ix;
            std::memcpy(&ix, plaetze + 2 * i, sizeof ix);
            return ix;
        }
        return static_cast<std::int8_t>(plaetze[i]);
    }
};

// The table of dict, to be filled through mitglied while no one else holds dict.
FuellTafel tafelVon(PyObject* dict);

// The member through PyDict_SetItem, which may give the dict another table: t is then made anew.
int mitgliedUeberCPython(FuellTafel& t, PyObject* key, PyObject* value);

// Puts value under key into the dict of t as PyDict_SetItem does (neither reference is taken; 0,
// or -1 with a Python error set).
inline int mitglied(FuellTafel& t, PyObject* key, PyObject* value) {
    if (!t.direkt) return PyDict_SetItem(t.dict, key, value);
    if (*t.frei <= 0 || !PyUnicode_CheckExact(key)) return mitgliedUeberCPython(t, key, value);
    Py_hash_t hash = reinterpret_cast<PyASCIIObject*>(key)->hash;  // -1 until asked for once
    if (hash == -1 && (hash = PyObject_Hash(key)) == -1) return -1;
    // The empty slot where CPython's look-up of this hash ends, probed in its order. A member of
    // the same hash may be the same key, and a slot of a deleted member needs CPython's own
    // insertion: both are left to PyDict_SetItem.
    std::size_t stoerung = static_cast<std::size_t>(hash);
    std::size_t i = stoerung & t.maske;
    for (;;) {
        const Py_ssize_t ix = t.platz(i);
        if (ix == -1) break;
        if (ix < 0 || t.eintraege[ix].hash == hash) return mitgliedUeberCPython(t, key, value);
        stoerung >>= 5;  // CPython's PERTURB_SHIFT
        i = (i * 5 + stoerung + 1) & t.maske;
    }
    const Py_ssize_t neu = *t.benutzt;
    if (t.breit) {
        const auto ix = static_cast<std::int16_t>(neu);
        std::memcpy(t.plaetze + 2 * i, &ix, sizeof ix);
    } else {
        t.plaetze[i] = static_cast<char>(static_cast<std::int8_t>(neu));
    }
    Py_INCREF(key);
    Py_INCREF(value);
    t.eintraege[neu] = FuellTafel::Eintrag{hash, key, value};
    ++reinterpret_cast<PyDictObject*>(t.dict)->ma_used;
    ++*t.benutzt;
    --*t.frei;
    // As CPython keeps it: a dict is tracked by the collector once it holds what may be part of
    // a cycle (a tuple only while it is tracked itself).
    if (PyType_IS_GC(Py_TYPE(value)) && !PyObject_GC_IsTracked(t.dict) && PyObject_IS_GC(value) &&
        (!PyTuple_CheckExact(value) || PyObject_GC_IsTracked(value)))
        PyObject_GC_Track(t.dict);
    return 0;
}

// Whether every dict in the tree of obj (a document) passes CPython's own consistency check of
// its table and finds each of its members again: for the tests of mitglied. A failed check of
// CPython's ends the process.
bool dictsStimmig(PyObject* obj);

}  // namespace tarvix_python
