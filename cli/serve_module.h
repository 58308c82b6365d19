// The entry point of the service module (libtarvix_serve.so beside the plug-in), which
// tarvix-check loads for "tarvix-check serve" only.
#pragma once

extern "C" {
// Runs `tarvix-check serve [OPTIONS]` (argv[0] is "serve") and returns its exit status.
typedef int (*tarvix_dienst_programm_t)(int argc, char** argv, const char* programmVersion);
int tarvix_dienst_programm(int argc, char** argv, const char* programmVersion);
}
