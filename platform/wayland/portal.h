// The desktop portal's screenshot: one way of reading an output, the one GNOME offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "connection.h"
#include "reading.h"

namespace platform::wayland {

// Asks the portal on the session bus for a picture of the whole desktop, without asking the
// user to frame it, and copies `output`'s part of it into `area`. NotOffered when no portal
// with a screenshot answers; Failed, with `why`, when it refused or sent something unusable.
// The file the portal wrote is deleted in any case.
Reading ReadThroughPortal(const Desktop& desktop, const Output& output, const Area& area, std::string& why);

// Where one output lies in the portal's picture, in the picture's pixels, and its own size
// in device pixels, as it is turned.
struct Placement {
  int left = 0, top = 0, width = 0, height = 0;
  int deviceWidth = 0, deviceHeight = 0;
};

// Where `output` lies in a picture of `width` x `height` pixels of every output together:
// the picture is drawn at one scale over the desktop's whole logical layout.
Placement PlaceInPicture(const Desktop& desktop, const Output& output, int width, int height);

// Copies `area` of the output placed at `place` out of a picture of 24-bit rows (blue, green,
// red) `stride` bytes apart; the output's device pixels are taken one to one where the picture
// holds them at that size, else from the nearest picture pixel. False, with `why`, when the
// place lies outside the picture.
bool CopyFromPicture(const std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride,
                     const Placement& place, const Area& area, std::string& why);

// The local path that a file: URI names, its escapes decoded; empty for any other URI.
std::string PathOfFileUri(const std::string& uri);

}  // namespace platform::wayland
