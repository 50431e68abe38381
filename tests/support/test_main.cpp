// test_main.cpp - the main of every test program, in place of gtest_main: the
// tests run with a HOME and XDG_STATE_HOME of the program's own, in a scratch
// directory removed at the end with all a test left there (private_home.h).
#include "tests/support/private_home.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    ScratchDir scratch;
    PrivateHome home(scratch.path);
    return RUN_ALL_TESTS();
}
