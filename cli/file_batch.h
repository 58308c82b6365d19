// tarvix-check --batch: the core's batch over the lines of a file (or standard input), its result
// lines written to a FILE, with the progress bar.
#pragma once

#include <cstdio>
#include <string>

#include "core/batch.h"
#include "core/report_tee.h"

namespace tarvix_cli {

// Reads the lines of the file ("-": standard input) and writes the result lines to aus. Returns
// the batch status: 2 when a line could not be used (or the input could not be read, or the
// output not written; said on standard error), else 1 when a case failed, else 0. With berichte,
// every result line also goes to those receivers (their abschluss is the caller's).
int dateiBatch(const std::string& datei, int jobs, tarvix_core::Pruefumgebung& umgebung, std::FILE* aus,
               const tarvix_core::BerichtsEmpfaenger* berichte = nullptr);

}  // namespace tarvix_cli
