// The further formats' library: its one export hands the imaging module its table.
#include "imaging/further_formats.h"
#include "imaging/gfl_ax.h"

KORVANE_MODULE_EXPORT const korvane::imaging::FurtherFormats* KorvaneFurtherFormats() {
    using namespace korvane::imaging;
    static constexpr FurtherFormats kTable = {
        sizeof(FurtherFormats), DecodeHeif, IsAvif,           DecodeAvif,      DecodeJxl,
        ReadWebpHeader,         DecodeWebp, SetTargetProfile, ConvertToTarget, CmykToTarget,
    };
    return &kTable;
}
