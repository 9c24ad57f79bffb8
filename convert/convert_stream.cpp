#include "convert.h"

namespace tavik {

void ConvertStream(ConvertJob& job, ConvertType convertType) {
    if (convertType == 0) {
        EucToSjis(job);
    } else {
        SjisToEuc(job);
    }
}

} // namespace tavik
