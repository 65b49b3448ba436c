/*
 * Passes once the test program compiles with gpu/gpu.h, links and starts.
 */
#include <gtest/gtest.h>

#include "gpu/gpu.h"

TEST(Build, LibraryLinks) { SUCCEED(); }
