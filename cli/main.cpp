// tarvix-check: the command-line host that loads the plug-in and checks cases with it.
#include "cli/programm.h"

int main(int argc, char** argv) { return tarvix_cli::programm(argc, argv); }
