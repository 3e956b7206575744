#pragma once

#include "camera_windows/dialog_camera_view.h"
#include "camera_windows/dialog_camera_view_manager.h"
#include "camera_windows/tests/scoped_desktop_geometry.h"
#include "tests/support/scripted_server_manager.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// A camera-window manager over a scripted server manager on a 1920 x 1040
// desktop; windows are looked up as a person sees them, by their title.
class ManagerFixture : public testing::Test
{
protected:
    static constexpr std::chrono::milliseconds kWait {5000};

    ~ManagerFixture() override
    {
        manager_.reset();
        FlushDeletes();
    }

    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The shown window of the camera, or null.
    static DialogCameraView* Window(int camera)
    {
        const QString title = QStringLiteral("Камера %1").arg(camera);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* view = qobject_cast<DialogCameraView*>(widget);
            if (view && view->isVisible()
                && (view->windowTitle() == title || view->windowTitle().startsWith(title + QStringLiteral(","))))
                return view;
        }
        return nullptr;
    }

    static void Click(int camera, const char* button)
    {
        DialogCameraView* view = Window(camera);
        ASSERT_NE(view, nullptr) << camera;
        auto* child = view->findChild<QPushButton*>(button);
        ASSERT_NE(child, nullptr) << button;
        child->click();
    }

    // Processes events until the condition holds; false after kWait.
    template <typename Condition>
    static bool ProcessUntil(Condition condition)
    {
        return WaitUntil(
            [&] {
                QApplication::processEvents();
                return condition();
            },
            kWait);
    }

    ScopedDesktopGeometry desktop_ {QRect(0, 0, 1920, 1040)};
    std::shared_ptr<ScriptedServerManager> server_ = std::make_shared<ScriptedServerManager>();
    std::unique_ptr<DialogCameraViewManager> manager_ = std::make_unique<DialogCameraViewManager>(nullptr, server_);
};
