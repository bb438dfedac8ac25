// KWin's screenshot service on the session bus: one way of reading an output, on KDE Plasma.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "reading.h"

namespace platform::wayland {

// Reads the output that KWin names `output` at its device pixels into `area`. NotOffered when
// no KWin screenshot service answers on the session bus; Failed, with `why`, when KWin refused
// or sent something unusable.
Reading ReadThroughKWin(const std::string& output, const Area& area, std::string& why);

// Copies `area` out of a picture in the raw form KWin sends it, a QImage's pixel buffer of
// `size` bytes (`format` is QImage's number for its pixel format); false, with `why`, for an
// unknown format or a description that the bytes do not bear out.
bool CopyKWinPicture(const std::uint8_t* bytes, std::size_t size, std::uint32_t width, std::uint32_t height,
                     std::uint32_t stride, std::uint32_t format, const Area& area, std::string& why);

}  // namespace platform::wayland
