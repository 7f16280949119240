// A build without the further formats' library (Windows: its libraries are built from source for
// it, and these decoders are not among them yet). Those files are refused, and colours are shown as
// they are stored.
#include "imaging/further_formats.h"

namespace korvane::imaging {

const FurtherFormats* Further(std::string& why) {
    why.clear();
    return nullptr;
}

}  // namespace korvane::imaging
