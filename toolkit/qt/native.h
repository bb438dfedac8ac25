// Pictures put straight into an X window through shared memory, bypassing Qt's backing store.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

class QWidget;

namespace qtbackend {

// True on an X11 desktop whose server shares memory with the program and whose windows
// take 32-bit pixels of 8 bits a channel; a form that fills the screen is then painted
// from its picture's own rows, with no window-sized buffer in between.
bool PaintsNatively();
// Makes that way ready once Qt runs, so that the first paint finds it so: the server's
// extension and a shared buffer whose pages get mapped on both sides meanwhile.
void PrepareNativePainting();
// Puts the part of `picture` (24-bit, blue first) that falls in `exposed` into the X window
// of `widget`, its top-left corner at `at`; whatever of `exposed` the picture leaves
// uncovered gets `background`. Every rectangle is in the window's device pixels. The
// picture shows with its rows in reverse order, or the pixels of each row, as asked.
void PaintNatively(const QWidget* widget, const QImage& picture, QPoint at, const QRect& exposed, QColor background,
                   bool reverseRows = false, bool reverseColumns = false);
// What PaintNatively puts into the window for `band`, a rectangle of the window's device
// pixels within the picture's place: its pixels widened to 32 bits into `into`, a row of
// `band`'s width after another, taken from the picture with its rows or the pixels of each
// row in reverse order, as asked. `turned` holds a row shown right to left meanwhile.
void WidenShownBand(const QImage& picture, QPoint at, const QRect& band, bool reverseRows, bool reverseColumns,
                    std::vector<std::uint8_t>& turned, std::uint8_t* into);

}  // namespace qtbackend
