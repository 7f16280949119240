// The main of the test programs.
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
    korvane::testing::IsolateFromUserHome();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
