// tarvix-check: the command-line host that loads the plug-in and checks cases with it.
#include "cli/program.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
    // Case files and results are bytes, as on Linux: no "\r\n" for "\n" on the way out, no end of
    // input at a Ctrl-Z on the way in.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
    return tarvix_cli::programm(argc, argv);
}
