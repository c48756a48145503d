// Frees cairo's and fontconfig's process-wide caches when a test program that
// draws charts ends, so that the leak checker reports only what the program's
// own code leaks. Added to the test programs whose tests draw with cairo.

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

namespace {

class FontCacheEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FontCacheEnvironment);

} // namespace
