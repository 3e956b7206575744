#pragma once

#include "map_scene/camera_graphics_item.h"
#include "map_scene/camera_preview.h"
#include "map_scene/scene_view.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsRectItem>
#include <QMenu>
#include <QMouseEvent>
#include <QStringList>
#include <QWheelEvent>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// A map view on the offscreen screen, plain rectangles as map backgrounds,
// and the mouse as the operator moves it.
namespace scene_view_test {

const QSize kViewSize(800, 600);
const QRectF kPlan(0, 0, 1000, 800);
const QColor kPlanColor(210, 230, 250);
// One wheel notch, in eighths of a degree.
constexpr int kNotch = 120;

// A plain rectangle as a map background; deleted here unless a view took it.
class RectProvider : public scene_provider::IGraphicsItemProvider
{
public:
    explicit RectProvider(QRectF rect = kPlan) : item_(new QGraphicsRectItem(rect))
    {
        item_->setPen(Qt::NoPen);
        item_->setBrush(kPlanColor);
    }
    ~RectProvider() override
    {
        if (!handedOut_)
            delete item_;
    }
    QGraphicsItem* GetGraphicsItem() override
    {
        handedOut_ = true;
        return item_;
    }

private:
    QGraphicsRectItem* const item_;
    bool handedOut_ = false;
};

// One run of the camera dialog: changes the record as the operator would and
// answers the dialog's result.
using DialogAnswer = std::function<int(MapCamera&)>;

// The operator's side of the view: the camera dialogs, the menus, the
// duplicate message and the deletion question, each answered from a script
// and recorded.
class TestView : public SceneView
{
public:
    TestView()
    {
        resize(kViewSize);
        show();
    }

    // Runs past the script are cancelled.
    std::deque<DialogAnswer> dialogAnswers;
    // Each run's record as the dialog got it, and what it was run for.
    std::vector<MapCamera> dialogRecords;
    std::vector<DialogCameraEdit::Purpose> dialogPurposes;
    // The entries of every menu shown, separators left out.
    std::vector<QStringList> menus;
    // The entry to choose in the next menus; none when empty.
    QString menuChoice;
    std::vector<int> duplicateMessages;
    // Called while the duplicate message shows.
    std::function<void(int)> whileDuplicateMessage;
    std::vector<int> deletionQuestions;
    bool deletionAnswer = true;
    int notEditableMessages = 0;

protected:
    int RunCameraDialog(MapCamera* record, DialogCameraEdit::Purpose purpose) override
    {
        dialogRecords.push_back(*record);
        dialogPurposes.push_back(purpose);
        if (dialogAnswers.empty())
            return 0;
        const DialogAnswer answer = dialogAnswers.front();
        dialogAnswers.pop_front();
        return answer(*record);
    }
    QAction* RunMenu(QMenu* menu, QPoint) override
    {
        QStringList entries;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            entries << action->text();
            if (action->text() == menuChoice)
                chosen = action;
        }
        menus.push_back(entries);
        return chosen;
    }
    void ShowDuplicateCameraMessage(int camera) override
    {
        duplicateMessages.push_back(camera);
        if (whileDuplicateMessage)
            whileDuplicateMessage(camera);
    }
    bool ConfirmCameraDeletion(int camera) override
    {
        deletionQuestions.push_back(camera);
        return deletionAnswer;
    }
    void ShowCamerasNotEditableMessage() override { ++notEditableMessages; }
};

inline MapCamera Camera(int number, double x, double y)
{
    MapCamera camera;
    camera.QuvNumber = number;
    camera.X = x;
    camera.Y = y;
    return camera;
}

inline MapData Map(std::vector<MapCamera> cameras)
{
    MapData map;
    map.Cameras = std::move(cameras);
    return map;
}

inline QPoint OnScreen(const SceneView& view, const QGraphicsItem* item)
{
    return view.mapFromScene(item->sceneBoundingRect().center());
}

inline void MoveTo(SceneView& view, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, view.viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
}

inline void Press(SceneView& view, QPoint pos, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, view.viewport()->mapToGlobal(pos), button, button, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, view.viewport()->mapToGlobal(pos), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
}

inline void Wheel(SceneView& view, int delta)
{
    const QPoint pos = view.viewport()->rect().center();
    QWheelEvent wheel(pos, view.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
}

inline double Zoom(const SceneView& view)
{
    return view.transform().m11();
}

inline CameraPreview* PreviewOf(const CameraGraphicsItem* item)
{
    for (QGraphicsItem* child : item->childItems())
        if (child->type() == CameraPreview::Type)
            return static_cast<CameraPreview*>(child);
    return nullptr;
}

} // namespace scene_view_test
