// A case given as a Python dict written as the JSON text that the case reader reads: the bytes of
// json.dumps(case, ensure_ascii=False, separators=(",", ":")) in UTF-8, made in C++.
#pragma once

#include <Python.h>

#include <string>

namespace tarvix_python {

// Appends the text of the case to aus and returns true, or returns false (aus as it was) for a
// case that json.dumps treats in a way of its own: a container or number of a subclass, a key
// that is not a str, a float that is not finite, an int beyond 64 bits, a str with a lone
// surrogate, nesting deeper than any case. The caller then asks json.dumps, so that every case
// gives exactly the text (and the refusal) it gave before. The GIL is held.
bool fallTextAusDict(PyObject* fall, std::string& aus);

}  // namespace tarvix_python
