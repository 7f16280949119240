// The further formats linked into the same program (the fuzz target): no library to load.
#include "imaging/further_formats.h"

extern "C" const korvane::imaging::FurtherFormats* KorvaneFurtherFormats();

namespace korvane::imaging {

const FurtherFormats* Further(std::string&) {
    return KorvaneFurtherFormats();
}

}  // namespace korvane::imaging
