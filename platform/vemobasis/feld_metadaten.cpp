// Field metadata: the format letter and the zero protection of each Feldkennung.
// TODO(formal check issue): the metadata file comes with the formal check; until then every field
// has the letter "X", which the formal check leaves alone.
#include "host/vemobasis.h"

namespace vemo {
namespace data {

VemoUfaVzDatenService::~VemoUfaVzDatenService() = default;

namespace {
class LeererDatenService : public VemoUfaVzDatenService {
public:
    void getKennzahlMetaInformation(const FeldSchluessel&, KennzahlMetaInformation& info) override {
        info.setFeldFormat(FeldFormat('X'));
        info.setNullenSchutz(false);
    }
};
}  // namespace

VemoUfaVzDatenService* getUfaVzDatenService(const Unterfallart&, const Veranlagungszeitraum&) {
    return new LeererDatenService();
}

}  // namespace data
}  // namespace vemo
