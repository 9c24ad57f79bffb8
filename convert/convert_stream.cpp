/*
 * Runs the converter that the conversion type names; any value other than the five named cases
 * runs the UTF-8 to Shift_JIS converter.
 */
#include "convert.h"

namespace tavik {

void ConvertStream(ConvertJob& job, ConvertType convertType) {
    switch (convertType) {
    case kEucToSjis:
        EucToSjis(job);
        break;
    case kSjisToEuc:
        SjisToEuc(job);
        break;
    case kEucToUtf8:
        EucToUtf8(job);
        break;
    case kSjisToUtf8:
        SjisToUtf8(job);
        break;
    case kUtf8ToEuc:
        Utf8ToEuc(job);
        break;
    default:
        Utf8ToSjis(job);
        break;
    }
}

} // namespace tavik
