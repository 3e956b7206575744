#pragma once

#include <QString>
#include <vector>

class DialogCameraViewManager;
class QWidget;

// An alert for a camera: its window opened (or restored) when the camera is
// among openFor, then the text at the bottom of its window for durationMs;
// nothing shows for a camera without a window. GUI thread.
void AlertCamera(DialogCameraViewManager& windows, QWidget* parent, const std::vector<int>& openFor, int camera,
                 const QString& text, unsigned int durationMs);
