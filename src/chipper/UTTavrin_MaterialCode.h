#pragma once
// The material code (NCC) of a seed sampled by the chipper from seed bag `bag` with counter `counter`.

#include <cstdint>

// bag x 100000 + counter, where a bag above 100 000 000 contributes only its last eight digits; a counter
// of 100000 or more is the code alone. Stored codes and printed labels follow this rule, so it stays as it
// is; the chipper result checks that the codes of one reply do not collide before anything is written.
int64_t TavrinMaterialCode(int64_t bag, int64_t counter);
