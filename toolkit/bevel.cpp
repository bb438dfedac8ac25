// Bevels: their settings and the lines that draw them.
#include "bevel.h"

// Shape and Style are read by their identifier names. Any other name goes to TControl, and its
// false answer means the name is unknown, so true is returned only for names some class handled.
bool TBevel::SetProperty(const std::string& name, const TFormValue& v, const TReader& reader) {
  if (name == "Shape")
    Shape = TReader::Enum<TBevelShape>(v, {{"bsBox", bsBox},
                                           {"bsFrame", bsFrame},
                                           {"bsTopLine", bsTopLine},
                                           {"bsBottomLine", bsBottomLine},
                                           {"bsLeftLine", bsLeftLine},
                                           {"bsRightLine", bsRightLine},
                                           {"bsSpacer", bsSpacer}});
  else if (name == "Style")
    Style = TReader::Enum<TBevelStyle>(v, {{"bsLowered", bsLowered}, {"bsRaised", bsRaised}});
  else
    return TControl::SetProperty(name, v, reader);
  return true;
}

std::vector<TBevel::TLine> TBevel::Lines() const {
  // Line ends are inclusive, so r and b are the last column and row rather than the size: a 10 x 4
  // bevel gives r = 9 and b = 3.
  const int r = Width - 1, b = Height - 1;
  // Lowered: dark above and to the left, light below and to the right; raised is the reverse.
  const bool lowered = Style == bsLowered;
  switch (Shape) {
    case bsBox:
      // The top and left edges take one colour and the bottom and right the other, so a lowered
      // box is dark above and to the left.
      return {{0, 0, r, 0, !lowered}, {0, 0, 0, b, !lowered}, {0, b, r, b, lowered}, {r, 0, r, b, lowered}};
    case bsFrame:
      // An etched frame of two rectangles offset by one pixel: for a lowered bevel, a dark one
      // from (0, 0) to (r - 1, b - 1) and a light one from (1, 1) to (r, b).
      return {{0, 0, r - 1, 0, !lowered}, {0, 0, 0, b - 1, !lowered}, {1, 1, r, 1, lowered},
              {1, 1, 1, b, lowered},      {0, b - 1, r - 1, b - 1, !lowered}, {r - 1, 0, r - 1, b - 1, !lowered},
              {0, b, r, b, lowered},      {r, 0, r, b, lowered}};
    case bsTopLine:
      // Two rows make the groove, dark over light when lowered.
      return {{0, 0, r, 0, !lowered}, {0, 1, r, 1, lowered}};
    case bsBottomLine:
      return {{0, b - 1, r, b - 1, !lowered}, {0, b, r, b, lowered}};
    case bsLeftLine:
      return {{0, 0, 0, b, !lowered}, {1, 0, 1, b, lowered}};
    case bsRightLine:
      return {{r - 1, 0, r - 1, b, !lowered}, {r, 0, r, b, lowered}};
    // A spacer only takes up room, so it draws no lines.
    case bsSpacer:
      break;
  }
  return {};
}
