/*
 * Pins the generator's first five values for seed 1, and checks that equal seeds give equal
 * sequences within 0 to kMax.
 */
#include "VeskCore/Random.h"

#include <gtest/gtest.h>

TEST(Random, ClassicSequenceAndRange)
{
    VeskCore::Random random(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected)
        EXPECT_EQ(random.next(), e);
    VeskCore::Random a(99), b(99);
    for (int i = 0; i < 1000; ++i) {
        const int v = a.next();
        EXPECT_EQ(v, b.next());
        EXPECT_GE(v, 0);
        EXPECT_LE(v, VeskCore::Random::kMax);
    }
}
