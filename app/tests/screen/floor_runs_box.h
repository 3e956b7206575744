#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

#include <functional>

// Where the plan is painted on a screen grab: the box around the runs of floor
// colour at least kFloorRunMin pixels long. The plan's floor margin runs along
// all its edges; a picture in another window over or beside the plan may hold
// a pixel or two of the floor's colour, which must not move the box.
constexpr int kFloorRunMin = 32;

QRect FloorRunsBox(const QImage& shot, const std::function<bool(QRgb)>& isFloor);
