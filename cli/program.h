// The command line of tarvix-check.
#pragma once

#include <string>

namespace tarvix_cli {

const char* programmVersion();

// Runs the program; the result is the exit status.
int programm(int argc, char** argv);

// A module of the program (the service, the fast case reader): beside the program in a build
// folder, in the library folder of an installation (where the plug-in is).
std::string modulPfad(const std::string& datei);

}  // namespace tarvix_cli
