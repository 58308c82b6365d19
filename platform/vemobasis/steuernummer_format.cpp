// The tax number in its state's written form.
// TODO(internal values issue): the state table comes with the internal values; until then the
// number is copied unchanged, cut to 15 characters.
#include <cstring>

#include "host/vemobasis.h"

namespace vemo {

void Format_StNr(const char* steuerNummer, char* ausgabe16) {
    std::strncpy(ausgabe16, steuerNummer, 15);
    ausgabe16[15] = '\0';
}

}  // namespace vemo
