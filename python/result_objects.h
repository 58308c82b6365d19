// The result document of a check as Python objects, built straight from the result: what
// json.loads gives for the batch line, without the line.
#pragma once

#include <Python.h>

#include <string>

#include "core/check_run.h"

namespace tarvix_python {

// The document of the result (new reference), with "zeile" first when zeile is given; nullptr
// with a Python error set when memory ran out. The GIL is held.
PyObject* ergebnisObjekte(const tarvix_core::FallErgebnis& e, const long* zeile);

// The document of a case that could not be used: {"zeile": N, "fehler": meldung}, without
// "zeile" when none is given. meldung is UTF-8. As ergebnisObjekte otherwise.
PyObject* fehlerObjekte(const long* zeile, const std::string& meldung);

}  // namespace tarvix_python
