#pragma once

#include "camera_windows/i_dialog_camera_view_manager.h"

#include <gmock/gmock.h>

class MockDialogCameraViewManager : public IDialogCameraViewManager
{
public:
    MOCK_METHOD(int, Reserved, (int value), (override));
    MOCK_METHOD(int, SetArchiveMode, (int camera, bool archive), (override));
    MOCK_METHOD(int, ArchivePlayForward, (int camera), (override));
    MOCK_METHOD(int, ArchivePlayBackward, (int camera), (override));
    MOCK_METHOD(int, ArchivePause, (int camera), (override));
    MOCK_METHOD(int, ArchiveSeek, (double time, bool forward), (override));
    MOCK_METHOD(int, TeleCommand, (int camera, int code), (override));
    MOCK_METHOD(int, SetTeleSpeed, (int camera, int axis, int value), (override));
    MOCK_METHOD(int, GetTeleSpeed, (int camera, int axis, int* value), (override));
};
