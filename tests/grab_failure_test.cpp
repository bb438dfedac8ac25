// A screen too large for a bitmap: the error reaches the toolkit's handler, and the flip
// screen is still created, with no picture, as far as it got.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "main.h"
#include "toolkit/application.h"
#include "toolkit/screen.h"

TEST(GrabFailure, IsReportedAndStartUpGoesOn) {
  ASSERT_GT(Screen->Width(), TBitmap::MaxSide);
  std::vector<std::string> errors;
  Application->OnException = [&](const std::exception& e) { errors.emplace_back(e.what()); };
  TfrmMain form(nullptr);
  form.Create();
  Application->OnException = nullptr;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Not enough storage"), std::string::npos) << errors[0];
  // The grab never reached the picture, so the flip screen shows nothing rather than stale pixels.
  EXPECT_TRUE(form.Image1->Picture.Empty());
  EXPECT_EQ(form.Width, form.Image1->BoundsRect().Width);
}

int main(int argc, char** argv) {
  unsetenv("DISPLAY");
  // An off-screen desktop wider than any bitmap the toolkit makes.
  const std::string config = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/vorlix-wide-screen-" + std::to_string(getpid()) + ".json";
  std::ofstream(config) << R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 40000, "height": 50,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::remove(config.c_str());
  return result;
}
