/*
 * Opens the camera's window when the caller's list holds it, then sends the text, in that order so
 * a window just opened shows it.
 */
#include "app/camera_alert.h"

#include "camera_windows/dialog_camera_view_manager.h"

#include <algorithm>

void AlertCamera(DialogCameraViewManager& windows, QWidget* parent, const std::vector<int>& openFor, int camera,
                 const QString& text, unsigned int durationMs)
{
    if (std::find(openFor.begin(), openFor.end(), camera) != openFor.end())
        windows.ShowCameraWindow(camera, parent);
    windows.ShowBottomText(camera, text, durationMs);
}
