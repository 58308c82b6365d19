// The program's version text.
namespace tarvix_cli {
const char* programmVersion() { return "tarvix-check 1.0.0 (plug-in file version 2010.2.16.0)"; }
}  // namespace tarvix_cli
