// SPDX-License-Identifier: Apache-2.0
// libFuzzer entry: FUZZ_TARGET names the function of targets.h to drive.

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvane::fuzz::FUZZ_TARGET(data, size);
    return 0;
}
