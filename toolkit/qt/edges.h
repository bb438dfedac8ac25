// The device pixels along a scaled window's right and bottom edges that Qt cannot paint.
#pragma once

#include <QImage>
#include <QRect>

#include <functional>

class QWidget;

namespace qtbackend {

// What a window shows over a rectangle of its own device pixels.
using DevicePicture = std::function<QImage(const QRect& device)>;

// Qt sizes a window in whole logical pixels, and its backing store as that size times the
// scale, rounded: where the scale does not divide a side of the window (1024 device pixels
// at a scale of 3 are 341 logical ones, and 1023 device ones again), the last column or row
// of the window is never painted. From now on those pixels of `window` are drawn from
// `picture`, each time the window is exposed and each time PaintEdges is called. Nothing is
// drawn where the backing store reaches every pixel, nor where Qt does not run on X11.
void KeepEdgesPainted(QWidget* window, DevicePicture picture);
// Draws them again now, after what they show has changed.
void PaintEdges(QWidget* window);
// The window's size in device pixels, as the display counts them; empty before it exists.
QSize DeviceSize(const QWidget* window);

}  // namespace qtbackend
