// The command line of tarvix-check.
#pragma once

namespace tarvix_cli {

const char* programmVersion();

// Runs the program; the result is the exit status.
int programm(int argc, char** argv);

}  // namespace tarvix_cli
