// Runs the unit tests on Windows, as the program itself starts, without a desktop of their own.
#include <gtest/gtest.h>

#include "platform/win32/guard.h"

int main(int argc, char** argv) {
  // As in the program: a process started in one of the taskbar guard's roles does only
  // that. Only the tests that hide the taskbar bring a guard up for themselves.
  platform::win32::GuardIfAsked();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
