#include <gtest/gtest.h>

// The poetry folder's test program exists before its first real tests.
TEST(PoetryTests, Builds) { SUCCEED(); }
