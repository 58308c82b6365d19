// The JSON text of a case given as a dict, byte for byte as json.dumps writes it compactly.
#define PY_SSIZE_T_CLEAN
#include "python/case_dict_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/text_encoding.h"

namespace tarvix_python {

namespace {

// Deeper than any case (a case has three levels); json.dumps decides about the rest, circular
// references included.
constexpr int kHoechsteTiefe = 32;

// The text being written: room is asked for each piece's longest form first, and the piece is
// then written through a plain pointer.
class Text {
public:
    // A case is a few KB: room for that is kept from the start.
    explicit Text(std::string& aus) : aus_(aus), stand_(aus.size()) { aus_.reserve(stand_ + 4096); }
    char* platz(std::size_t n) {
        if (aus_.size() - stand_ < n) aus_.resize(std::max(2 * aus_.size(), stand_ + n));
        return &aus_[stand_];
    }
    void weiter(const char* p) { stand_ = static_cast<std::size_t>(p - aus_.data()); }
    void zeichen(char c) {
        char* p = platz(1);
        *p++ = c;
        weiter(p);
    }
    template <std::size_t N>
    void wort(const char (&w)[N]) {
        char* p = platz(N - 1);
        std::memcpy(p, w, N - 1);
        weiter(p + N - 1);
    }
    void fertig() { aus_.resize(stand_); }

private:
    std::string& aus_;
    std::size_t stand_;
};

// The bytes of UTF-8 that json.dumps writes as they are: all but the quote, the backslash and
// the characters below U+0020.
struct SchlichteBytes {
    bool schlicht[256] = {};
    constexpr SchlichteBytes() {
        for (int c = 0x20; c < 0x100; ++c) schlicht[c] = c != '"' && c != '\\';
    }
};
constexpr SchlichteBytes kSchlicht;

// Whether a word of bytes holds none below 0x20, no quote and no backslash (each of the three
// tested for all bytes at once; the test may only err towards looking closer).
template <class W>
bool schlichtesWort(W x) {
    constexpr W k = static_cast<W>(0x0101010101010101ull);
    const W anfuehrung = x ^ static_cast<W>(0x22 * k);
    const W rueck = x ^ static_cast<W>(0x5C * k);
    const W befund = ((x - static_cast<W>(0x20 * k)) & ~x) | ((anfuehrung - k) & ~anfuehrung) | ((rueck - k) & ~rueck);
    return (befund & static_cast<W>(0x80 * k)) == 0;
}

template <class W>
W wort(const char* s) {
    W w;
    std::memcpy(&w, s, sizeof w);
    return w;
}

// Whether every byte stands for itself, in words of eight (or four) bytes; the last word ends at
// the end and may overlap the one before.
bool allesSchlicht(const char* s, std::size_t n) {
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (!schlichtesWort(wort<std::uint64_t>(s + i))) return false;
        return schlichtesWort(wort<std::uint64_t>(s + n - 8));
    }
    if (n >= 4) return schlichtesWort(wort<std::uint32_t>(s)) && schlichtesWort(wort<std::uint32_t>(s + n - 4));
    for (std::size_t i = 0; i < n; ++i)
        if (!kSchlicht.schlicht[static_cast<unsigned char>(s[i])]) return false;
    return true;
}

// n bytes to p: a short text as two words that may overlap, rather than through a call.
void kopiere(char* p, const char* s, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(p, s, 8);
        std::memcpy(p + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(p, s, 4);
        std::memcpy(p + n - 4, s + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) p[i] = s[i];
    } else {
        std::memcpy(p, s, n);
    }
}

// A str as json.dumps writes it with ensure_ascii=False: the quote, the backslash and the
// characters below U+0020 escaped (those without a short form as \u00xx), everything else as it
// is in UTF-8.
bool text(PyObject* s, Text& aus) {
    Py_ssize_t laenge = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(s, &laenge);
    if (utf8 == nullptr) {  // a lone surrogate: json.dumps and surrogatepass decide
        PyErr_Clear();
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(laenge);
    if (allesSchlicht(utf8, n)) {  // nearly every text of a case
        char* p = aus.platz(2 + n);
        *p++ = '"';
        kopiere(p, utf8, n);
        p += n;
        *p++ = '"';
        aus.weiter(p);
        return true;
    }
    char* p = aus.platz(2 + 6 * n);
    *p++ = '"';
    for (const char* q = utf8; q < utf8 + n; ++q) {
        const unsigned char c = static_cast<unsigned char>(*q);
        if (kSchlicht.schlicht[c]) {
            *p++ = *q;
            continue;
        }
        p = tarvix_core::jsonMaskiert(p, c);
    }
    *p++ = '"';
    aus.weiter(p);
    return true;
}

bool wert(PyObject* w, Text& aus, int tiefe) {
    if (PyUnicode_CheckExact(w)) return text(w, aus);
    if (w == Py_None) return aus.wort("null"), true;
    if (w == Py_True) return aus.wort("true"), true;
    if (w == Py_False) return aus.wort("false"), true;
    if (PyLong_CheckExact(w)) {
        int ueber = 0;
        const long long z = PyLong_AsLongLongAndOverflow(w, &ueber);
        if (ueber != 0 || (z == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            return false;
        }
        char* p = aus.platz(24);
        aus.weiter(std::to_chars(p, p + 24, z).ptr);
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
        const std::size_t n = std::strlen(t);
        char* p = aus.platz(n);
        std::memcpy(p, t, n);
        aus.weiter(p + n);
        PyMem_Free(t);
        return true;
    }
    if (tiefe >= kHoechsteTiefe) return false;
    if (PyDict_CheckExact(w)) {
        aus.zeichen('{');
        Py_ssize_t pos = 0;
        PyObject* k = nullptr;
        PyObject* v = nullptr;
        bool erstes = true;
        while (PyDict_Next(w, &pos, &k, &v)) {
            if (!PyUnicode_CheckExact(k)) return false;  // json.dumps turns such keys into texts
            if (!erstes) aus.zeichen(',');
            erstes = false;
            if (!text(k, aus)) return false;
            aus.zeichen(':');
            if (!wert(v, aus, tiefe + 1)) return false;
        }
        aus.zeichen('}');
        return true;
    }
    if (PyList_CheckExact(w) || PyTuple_CheckExact(w)) {
        aus.zeichen('[');
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(w);
        PyObject** elemente = PySequence_Fast_ITEMS(w);
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (i > 0) aus.zeichen(',');
            if (!wert(elemente[i], aus, tiefe + 1)) return false;
        }
        aus.zeichen(']');
        return true;
    }
    return false;
}

}  // namespace

bool fallTextAusDict(PyObject* fall, std::string& aus) {
    if (!PyDict_CheckExact(fall)) return false;
    const std::size_t stand = aus.size();
    Text t(aus);
    if (wert(fall, t, 0)) {
        t.fertig();
        return true;
    }
    aus.resize(stand);
    return false;
}

}  // namespace tarvix_python
