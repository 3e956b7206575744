#pragma once

#include "app/quv_map_qt.h"
#include "app/tests/screen/screen_fixture.h"
#include "app/tests/screen/window_manager.h"
#include "tests/support/test_time_scale.h"

#include <QMargins>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace screen_test {

// Under a window manager (openbox, unless a test chooses another), the
// faults that Xvfb alone hides: a click on the map must not bury the camera
// windows, a camera window minimised by its own button goes alone and the map
// stays, and a window reopens where it was, in one session and after a
// restart.
class ScreenWindowManagerTest : public ScreenTest
{
protected:
    virtual WindowManager::Kind Manager() const { return WindowManager::Kind::kOpenbox; }

    void SetUp() override
    {
        QStringList missing = WindowManager::MissingTools(Manager());
        // The other program on the desktop: a task bar's stand-in, or the
        // program the operator types in.
        if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
            missing.append(QStringLiteral("xmessage"));
        if (!missing.isEmpty())
            GTEST_SKIP() << "no " << missing.join(QStringLiteral(", ")).toStdString()
                         << " here (scripts/install-deps installs them): this test needs a window manager and a "
                            "program beside ours";
        ScreenTest::SetUp();
    }

    void PrepareDesktop() override
    {
        windowManager_ = std::make_unique<WindowManager>(*display_, Manager());
        ASSERT_TRUE(windowManager_->Problem().empty())
            << WindowManager::Name(Manager()) << " did not start: " << windowManager_->Problem();
    }

    // The stacking's titles, bottom to top, for messages.
    std::string StackingText() const
    {
        QStringList titles;
        for (const WindowManager::Managed& window : windowManager_->Stacking())
            titles.append(window.Title);
        return titles.join(QStringLiteral(" | ")).toStdString();
    }

    // The main window is managed, not iconified, and its plan painted.
    bool MapShown()
    {
        for (const WindowManager::Managed& window : windowManager_->Stacking()) {
            if (window.Title.contains(QLatin1String(QuvMapQt::kTitle)))
                return !windowManager_->IsIconified(window.Id) && FloorBox(Grab("map-shown")).width() > kMapShownWidth;
        }
        return false;
    }

    // Every one of the cameras' windows is stacked above the main window.
    bool AboveTheMap(std::initializer_list<int> cameras) const
    {
        const std::vector<WindowManager::Managed> stacking = windowManager_->Stacking();
        const auto main = std::find_if(stacking.begin(), stacking.end(), [](const WindowManager::Managed& w) {
            return w.Title.contains(QLatin1String(QuvMapQt::kTitle));
        });
        return main != stacking.end() && std::all_of(cameras.begin(), cameras.end(), [&](int camera) {
                   const QRegularExpression title(CameraTitlePattern(camera));
                   return std::any_of(main + 1, stacking.end(),
                                      [&](const WindowManager::Managed& w) { return title.match(w.Title).hasMatch(); });
               });
    }

    bool Shown(int camera) const { return display_->FindWindow(CameraTitlePattern(camera)).has_value(); }

    // The managed window with the title, or empty.
    QString ManagedId(const QString& titlePattern) const
    {
        const QRegularExpression title(titlePattern);
        for (const WindowManager::Managed& window : windowManager_->Stacking()) {
            if (title.match(window.Title).hasMatch())
                return window.Id;
        }
        return {};
    }

    // Its place in the stacking counted from the bottom, or -1.
    int StackPlace(const QString& titlePattern) const
    {
        const QRegularExpression title(titlePattern);
        const std::vector<WindowManager::Managed> stacking = windowManager_->Stacking();
        const auto found = std::find_if(stacking.begin(), stacking.end(), [&](const WindowManager::Managed& w) {
            return title.match(w.Title).hasMatch();
        });
        return found == stacking.end() ? -1 : static_cast<int>(found - stacking.begin());
    }

    // The shown window's client area and frame. xdotool counts a reparented
    // window's place in its parent twice, and window managers place it
    // differently in their frames.
    QRect ClientArea(const QString& titlePattern, QMargins* frame = nullptr) const
    {
        if (!display_->FindWindow(titlePattern))
            return {};
        const QString id = ManagedId(titlePattern);
        if (frame)
            *frame = windowManager_->FrameExtents(id);
        return windowManager_->ClientArea(id);
    }

    // No task bar or pager lists the window: it belongs to another.
    bool OffTaskBarsAndPagers(const QString& titlePattern) const
    {
        const QString id = ManagedId(titlePattern);
        return !id.isEmpty() && windowManager_->HasState(id, "_NET_WM_STATE_SKIP_TASKBAR")
               && windowManager_->HasState(id, "_NET_WM_STATE_SKIP_PAGER");
    }

    // The window's own iconify button, at its title bar's left end: the
    // pointer stays there, as a hand does.
    void MinimiseByTitleBar(const QString& titlePattern)
    {
        QMargins frame;
        const QRect client = ClientArea(titlePattern, &frame);
        ASSERT_GT(frame.top(), 0) << "no title bar";
        const QPoint iconify = client.topLeft() + QPoint(frame.top() / 2, -frame.top() / 2);
        display_->Tool(QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QString::number(iconify.x()), QString::number(iconify.y()),
                        QStringLiteral("click"), QStringLiteral("1")});
    }

    bool IsActive(const QString& titlePattern) const
    {
        return QRegularExpression(titlePattern).match(windowManager_->ActiveTitle()).hasMatch();
    }

    // The client area's top-left of the camera's window, once it is shown.
    QPoint ShownAt(int camera)
    {
        std::optional<XDisplay::Window> window;
        EXPECT_TRUE(WaitFor([&] { return (window = display_->FindWindow(CameraTitlePattern(camera))).has_value(); },
                            kShowTimeout))
            << "camera " << camera << "'s window is not shown";
        return window ? window->Geometry.topLeft() : QPoint(-1, -1);
    }

    // The plan's menu at a spot of floor, its second entry "Показать/скрыть
    // окна" chosen by the keyboard once the menu covers the floor there.
    // A spot of the plan clear of icons and of the windows' places.
    static QPoint EmptySpot(const QRect& plan)
    {
        return QPoint(plan.x() + static_cast<int>(plan.width() * kEmptyX),
                      plan.y() + static_cast<int>(plan.height() * kEmptyY));
    }

    void HideShowFromTheMapsMenu(QPoint spot) { ChooseFromTheMapsMenu(spot, kHideShowEntry); }
    void CloseWindowsFromTheMapsMenu(QPoint spot) { ChooseFromTheMapsMenu(spot, kCloseWindowsEntry); }

    // The plan's menu opened at spot, its entry'th entry chosen by the keys.
    // With no menu after a while the click is made again, as a person would:
    // under a load spike a click once never came. One on a menu opened late
    // at most closes it, and the next opens it again.
    void ChooseFromTheMapsMenu(QPoint spot, int entry)
    {
        std::optional<std::chrono::steady_clock::time_point> clicked;
        EXPECT_TRUE(WaitFor(
            [&] {
                if (!clicked || std::chrono::steady_clock::now() - *clicked > kMenuPatience) {
                    display_->Tool(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(spot.x()), QString::number(spot.y()),
                                    QStringLiteral("click"), QString::number(kRightButton)});
                    clicked = std::chrono::steady_clock::now();
                }
                return !Near(Grab("menu").pixel(spot + kInsideMenu), kFloor, kColourTolerance);
            },
            kShowTimeout))
            << "no menu on the plan";
        for (int down = 0; down < entry; ++down)
            display_->PressKey(QStringLiteral("Down"));
        display_->PressKey(QStringLiteral("Return"));
        // Chosen once it has gone: a slow program closing it after the test
        // had moved on gave the keyboard back to the map then.
        EXPECT_TRUE(WaitFor([&] { return Near(Grab("menu-gone").pixel(spot + kInsideMenu), kFloor, kColourTolerance); },
                            kShowTimeout))
            << "the plan's menu stayed open";
        display_->ParkPointer();
    }

    static constexpr int kMapShownWidth = 300;
    static constexpr int kRightButton = 3;
    static constexpr QPoint kInsideMenu {30, 10};
    static constexpr std::chrono::seconds kMenuPatience {15};
    // "Сбросить зум", "Показать/скрыть окна", "Закрыть окна".
    static constexpr int kHideShowEntry = 2;
    static constexpr int kCloseWindowsEntry = 3;
    // The main window's title, as a pattern.
    inline static const QString kMainTitle = QRegularExpression::escape(QLatin1String(QuvMapQt::kTitle));
    static constexpr double kEmptyX = 0.5;
    static constexpr double kEmptyY = 0.55;
    static constexpr int kReopenings = 3;
    // A sanitized program ends slower: every allocation's stack was kept,
    // and the leak count runs at its end.
    static constexpr int kStopMs = 15000 * kTestTimeScale;
    std::unique_ptr<WindowManager> windowManager_;
};

} // namespace screen_test
