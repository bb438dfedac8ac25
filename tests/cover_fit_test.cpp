// The logical size a cover takes on a wlroots compositor at a fractional scale, so that the
// compositor lays its picture on the output one to one, from the left and top sides to past
// the right and bottom ones.
#include <gtest/gtest.h>

#include "toolkit/qt/layer.h"

namespace {

using qtbackend::CoverFit;
using qtbackend::FitCover;

struct Case {
  const char* name;
  QSize device, logical;
  // The scale the compositor states (in 256ths, as wlroots does), or 0 where it states none.
  double stated;
  QSize fittedLogical, fittedDevice;
};

// The logical sizes are wlroots' own (the device size over the scale, in single precision,
// cut), and the fitted device sizes the fitted logical ones times the scale, rounded, as it
// renders them.
const Case cases[] = {
    {"1.5 found from the logical size", {2560, 1440}, {1706, 960}, 0, {1707, 960}, {2561, 1440}},
    {"1.75 as stated", {1280, 800}, {731, 457}, 1.75, {732, 457}, {1281, 800}},
    {"1.75, both sides short", {2880, 1800}, {1645, 1028}, 0, {1646, 1029}, {2881, 1801}},
    {"1.2, stated as the nearest 256th", {1920, 1080}, {1599, 899}, 307.0 / 256, {1600, 900}, {1920, 1080}},
    {"1.33, typed", {1920, 1080}, {1443, 812}, 0, {1444, 812}, {1921, 1080}},
    {"4/3 from a settings tool, stated as the nearest 256th", {2560, 1440}, {1920, 1080}, 341.0 / 256,
     {1920, 1080}, {2560, 1440}},
    {"a whole scale", {2560, 1440}, {1280, 720}, 2, {1280, 720}, {2560, 1440}},
    {"a scale below 1", {1280, 800}, {1706, 1066}, 0, {1706, 1066}, {1280, 800}},
};

TEST(CoverFit, ReachesTheFarSidesOneToOne) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CoverFit fit = FitCover(c.device, c.logical, c.stated);
    EXPECT_EQ(fit.logical, c.fittedLogical);
    EXPECT_EQ(fit.device, c.fittedDevice);
  }
}

TEST(CoverFit, NothingWhereNoScaleAgreesWithTheLogicalSize) {
  // No scale makes 1000 of 2560 and 1000 of 1440 at once; nor is there a size to fit.
  EXPECT_TRUE(FitCover({2560, 1440}, {1000, 1000}, 0).device.isEmpty());
  EXPECT_TRUE(FitCover({2560, 1440}, {1000, 1000}, 1.5).device.isEmpty());
  EXPECT_TRUE(FitCover({}, {1706, 960}, 1.5).device.isEmpty());
}

}  // namespace
