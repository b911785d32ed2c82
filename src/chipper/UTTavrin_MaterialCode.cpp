/*
 * Combines bag and counter into one code: bag 123456789 with counter 42 gives 2345678900042.
 */
#include "chipper/UTTavrin_MaterialCode.h"

int64_t TavrinMaterialCode(int64_t bag, int64_t counter) {
    if (counter >= 100000)
        return counter;
    const int64_t b = bag > 100000000 ? bag % 100000000 : bag;
    return b * 100000 + counter;
}
