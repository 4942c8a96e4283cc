/*
 * Feeds libFuzzer inputs to the CSV import round-trip check, which aborts on failure.
 */
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::ImportFile(data, size);
}
