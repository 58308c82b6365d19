// Dicts the module makes whole from members gathered beforehand, and the check of its objects.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvix_python {

// A member of a dict not yet made: both references belong to whoever holds the member.
struct Mitglied {
    PyObject* schluessel;  // an exact str
    PyObject* wert;
};

// Makes dicts of the members given, their keys distinct or not: the dict is that of PyDict_New
// and PyDict_SetItem member by member (keys in their order, a key given twice at its first place
// with its last value), made cheaper where the interpreter's layout allows. On CPython 3.11 the
// table of keys and values is laid out in one go, in the form CPython gives a dict of str keys,
// instead of the look-up and bookkeeping of PyDict_SetItem for each member (some 170 instructions
// each); a dict whose keys come in a sequence seen before (the fixed keys of the result
// document) gets a copy of the table laid out the first time, with its values put in. Elsewhere
// it is PyDict_SetItem. Not for use from two threads at once (the GIL guards it).
class DictBauer {
public:
    DictBauer();
    ~DictBauer();
    DictBauer(const DictBauer&) = delete;
    DictBauer& operator=(const DictBauer&) = delete;

    // The dict of m[0..n) (new reference), taking every reference of the members, also on
    // failure (nullptr with a Python error set). form names the sequence of keys for dicts that
    // recur with the same keys (0: none); one form always has the same keys in the same order.
    // mitBehaeltern: a value may be other than a str or an int (false says none is, and spares
    // looking for what the collector must see).
    PyObject* dict(Mitglied* m, std::size_t n, std::uint64_t form, bool mitBehaeltern);

private:
    struct Vorlage;
    static constexpr std::size_t kFormen = 16;
    std::unique_ptr<Vorlage[]> vorlagen_;
    std::size_t formen_ = 0;
};

// Whether every dict and str in the tree of obj (a document) passes CPython's own consistency
// check, and every dict finds each of its members again: for the tests of DictBauer and of the
// strs the module lays out. A failed check of CPython's ends the process.
bool objekteStimmig(PyObject* obj);

}  // namespace tarvix_python
