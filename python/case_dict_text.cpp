// The JSON text of a case given as a dict, byte for byte as json.dumps writes it compactly.
#define PY_SSIZE_T_CLEAN
#include "python/case_dict_text.h"

#include <charconv>
#include <cmath>

namespace tarvix_python {

namespace {

// Deeper than any case (a case has three levels); json.dumps decides about the rest, circular
// references included.
constexpr int kHoechsteTiefe = 32;

// A str as json.dumps writes it with ensure_ascii=False: the quote, the backslash and the
// characters below U+0020 escaped (those without a short form as \u00xx), everything else as it
// is in UTF-8.
bool text(PyObject* s, std::string& aus) {
    Py_ssize_t laenge = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(s, &laenge);
    if (utf8 == nullptr) {  // a lone surrogate: json.dumps and surrogatepass decide
        PyErr_Clear();
        return false;
    }
    aus += '"';
    const char* anfang = utf8;
    const char* ende = utf8 + laenge;
    for (const char* p = utf8; p < ende; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        aus.append(anfang, p);
        anfang = p + 1;
        switch (c) {
            case '"': aus += "\\\""; break;
            case '\\': aus += "\\\\"; break;
            case '\n': aus += "\\n"; break;
            case '\r': aus += "\\r"; break;
            case '\t': aus += "\\t"; break;
            case '\b': aus += "\\b"; break;
            case '\f': aus += "\\f"; break;
            default: {
                static const char kHex[] = "0123456789abcdef";
                const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                aus.append(u, sizeof u);
            }
        }
    }
    aus.append(anfang, ende);
    aus += '"';
    return true;
}

bool wert(PyObject* w, std::string& aus, int tiefe) {
    if (PyUnicode_CheckExact(w)) return text(w, aus);
    if (w == Py_None) return aus += "null", true;
    if (w == Py_True) return aus += "true", true;
    if (w == Py_False) return aus += "false", true;
    if (PyLong_CheckExact(w)) {
        int ueber = 0;
        const long long z = PyLong_AsLongLongAndOverflow(w, &ueber);
        if (ueber != 0 || (z == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            return false;
        }
        char puffer[24];
        aus.append(puffer, std::to_chars(puffer, puffer + sizeof puffer, z).ptr);
        return true;
    }
    if (PyFloat_CheckExact(w)) {
        // float.__repr__, which json.dumps writes: the shortest text that reads back the same.
        const double d = PyFloat_AS_DOUBLE(w);
        if (!std::isfinite(d)) return false;
        char* t = PyOS_double_to_string(d, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
        if (t == nullptr) {
            PyErr_Clear();
            return false;
        }
        aus += t;
        PyMem_Free(t);
        return true;
    }
    if (tiefe >= kHoechsteTiefe) return false;
    if (PyDict_CheckExact(w)) {
        aus += '{';
        Py_ssize_t pos = 0;
        PyObject* k = nullptr;
        PyObject* v = nullptr;
        bool erstes = true;
        while (PyDict_Next(w, &pos, &k, &v)) {
            if (!PyUnicode_CheckExact(k)) return false;  // json.dumps turns such keys into texts
            if (!erstes) aus += ',';
            erstes = false;
            if (!text(k, aus)) return false;
            aus += ':';
            if (!wert(v, aus, tiefe + 1)) return false;
        }
        aus += '}';
        return true;
    }
    if (PyList_CheckExact(w) || PyTuple_CheckExact(w)) {
        aus += '[';
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(w);
        PyObject** elemente = PySequence_Fast_ITEMS(w);
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (i > 0) aus += ',';
            if (!wert(elemente[i], aus, tiefe + 1)) return false;
        }
        aus += ']';
        return true;
    }
    return false;
}

}  // namespace

bool fallTextAusDict(PyObject* fall, std::string& aus) {
    if (!PyDict_CheckExact(fall)) return false;
    const std::size_t stand = aus.size();
    if (wert(fall, aus, 0)) return true;
    aus.resize(stand);
    return false;
}

}  // namespace tarvix_python
