// Arbitrary bytes through the road every outside project takes: the input guard, the framework's
// parser and the project reader, then the write-read promises of the codec. A broken promise aborts,
// so libFuzzer keeps the input; kept inputs go to fuzz/regressions and are replayed by the tests.

#include "core/CodecInputPath.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto result = TessaryTest::feedCodecInput (data, size);

    if (result.failed())
    {
        std::fprintf (stderr, "codec promise broken: %s\n", result.getErrorMessage().toRawUTF8());
        std::abort();
    }

    return 0;
}
