// Image controls that put their pictures straight into their window (native.h), for the form that holds them.
#pragma once

#include <QRect>

class QWidget;

namespace qtbackend {

// True for a control that can paint itself through PaintNatively: an image whose picture,
// if any, replaces what is beneath it, unstretched.
bool PaintsItselfNatively(const QWidget* control);
// Leaves the painting of such a control to its window, or takes it back.
void LetWindowPaint(QWidget* control, bool on);
// Paints such a control's part `exposed` (in its own pixels) that way.
void PaintControlNatively(QWidget* control, const QRect& exposed);

}  // namespace qtbackend
