// Frees cairo's and fontconfig's process-wide caches when the analysis tests
// end, so that the leak checker reports only what the report code leaks (the
// report's charts are drawn by the chart library with cairo).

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
