#pragma once

// Window modes: each video window holds one, its surface shows it, and the
// manager's answers to the archive commands carry the new one.
namespace window_mode {

constexpr int kNone = 0;
constexpr int kArchiveForward = 1;
constexpr int kArchiveBackward = 2;
constexpr int kArchivePaused = 3;
constexpr int kLive = 4;

} // namespace window_mode

// The camera-window manager as its video windows and pan/tilt panels see it.
// Every call comes on the GUI thread. The order of the operations is the
// interface's layout; keep it.
class IDialogCameraViewManager
{
public:
    // Pan/tilt command codes of TeleCommand.
    static constexpr int kTeleUp = 1;
    static constexpr int kTeleDown = 2;
    static constexpr int kTeleLeft = 3;
    static constexpr int kTeleRight = 4;
    static constexpr int kTeleStop = 5;
    static constexpr int kTeleProbe = 10;
    // Speed axes of SetTeleSpeed and GetTeleSpeed.
    static constexpr int kAxisHorizontal = 1;
    static constexpr int kAxisVertical = 2;

    virtual ~IDialogCameraViewManager() = default;

    // No effect; answers 0.
    virtual int Reserved(int value) = 0;
    // The asking window's new mode.
    virtual int SetArchiveMode(int camera, bool archive) = 0;
    // kArchiveForward.
    virtual int ArchivePlayForward(int camera) = 0;
    // kArchiveBackward.
    virtual int ArchivePlayBackward(int camera) = 0;
    // kArchivePaused.
    virtual int ArchivePause(int camera) = 0;
    // time is an OLE date; answers 0.
    virtual int ArchiveSeek(double time, bool forward) = 0;
    // 0, or the probe's result for kTeleProbe.
    virtual int TeleCommand(int camera, int code) = 0;
    virtual int SetTeleSpeed(int camera, int axis, int value) = 0;
    // Leaves value untouched for an unknown axis.
    virtual int GetTeleSpeed(int camera, int axis, int* value) = 0;
};
