#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, IsNamedTarn)
{
    TarnProcessor p;
    EXPECT_EQ (p.getName(), "TARN");
}
