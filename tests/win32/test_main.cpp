// Runs the unit tests on Windows, as the program itself starts, without a desktop of their own.
#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"

int main(int argc, char** argv) {
  // As in the program: a process started as a taskbar guard does only that.
  std::string reason;
  platform::ConnectDesktop(reason);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
