/*
 * Checks how cameras are added, edited, renumbered and deleted on a map view in edit mode. A test
 * view stands in for the user: menu choices and dialog answers are queued beforehand, and the
 * menus, records and messages the view produced are read afterwards. Most tests follow one path:
 * build the map, switch editing on, attach a signal spy, run the command, then compare the items,
 * the reported parameters and what CollectCameras would save. Answers must be queued before the
 * command, because the dialog is answered while the command runs.
 */
#include "foundation/settings_manager.h"
#include "map_scene/camera_graphics_item.h"
#include "map_scene/map_document.h"
#include "map_scene/scene_view.h"
#include "map_scene/tests/scene_view_fixture.h"
#include "tests/support/captured_messages.h"
#include "tests/support/temp_folder.h"

#include <QDialog>
#include <QKeyEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

using namespace scene_view_test;
using Params = std::tuple<int, bool, bool>;

// Marks the camera that already holds the wanted number, while the message about it is up.
const QColor kDuplicateHighlight(128, 0, 128);
// Marks the camera being edited during the same message, so the two can be told apart.
const QColor kEditedHighlight(255, 0, 0);
const QString kAddCamera = QStringLiteral("Добавить камеру");
const QString kResetZoom = QStringLiteral("Сбросить зум");
const QString kShowHide = QStringLiteral("Показать/скрыть окна");
const QString kCloseWindows = QStringLiteral("Закрыть окна");
const QString kEdit = QStringLiteral("Редактировать");
const QString kDelete = QStringLiteral("Удалить");

// Saves the record under number after changing it as change says.
DialogAnswer Save(int number, std::function<void(MapCamera&)> change = {})
{
    // Captures by value, because the answer is run later, after the arguments of Save are gone.
    return [number, change](MapCamera& record) {
        if (change)
            change(record);
        // Set after change has run, so the number given to Save wins over any that change wrote.
        record.QuvNumber = number;
        return int(QDialog::Accepted);
    };
}

// Leaves the record untouched and reports a rejected dialog.
DialogAnswer Cancel()
{
    return [](MapCamera&) { return int(QDialog::Rejected); };
}

// A map of cameras in edit mode.
struct EditedMap
{
    // The map is filled in the initializer list, so it is complete when the body hands its address
    // to the view.
    explicit EditedMap(std::vector<MapCamera> cameras) : map(Map(std::move(cameras)))
    {
        view.BuildScene(&map, &provider);
        // Editing is on from the start; a test of the other state has to switch it off itself.
        view.SetCamerasEditMode(true);
    }
    TestView view;
    RectProvider provider;
    MapData map;
};

// Turns each emitted signal into number, alarm flag and plate flag, in order of emission, so a
// whole sequence can be compared at once. A camera 12 saved with only ShowOnNewAlarm set reads as
// {12, true, false}.
std::vector<Params> Reported(const QSignalSpy& spy)
{
    std::vector<Params> reported;
    for (const QList<QVariant>& call : spy)
        reported.emplace_back(call.at(0).toInt(), call.at(1).toBool(), call.at(2).toBool());
    return reported;
}

// How many pixels of the item's place on screen show exactly that colour.
int PixelsOnItem(SceneView& view, const CameraGraphicsItem* item, const QColor& color)
{
    // Grabs the viewport, not the view, because mapFromScene answers in viewport coordinates; a
    // frame around the view would shift the two apart.
    const QImage image = view.viewport()->grab().toImage();
    // Clipped to the image so that no pixel outside it is read. An item wholly off screen gives an
    // empty rectangle and a count of 0.
    const QRect place = view.mapFromScene(item->sceneBoundingRect()).boundingRect() & image.rect();
    int count = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x)
            count += image.pixelColor(x, y) == color ? 1 : 0;
    return count;
}

// Enough of a ring to see.
constexpr int kRingPixels = 20;

void PressInsert(SceneView& view)
{
    // Sent straight to the view, so it needs no keyboard focus, and it has been handled by the
    // time the function returns.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
}

// Takes scene coordinates and gives the viewport position that the mouse helpers expect.
QPoint OnPlan(const SceneView& view, double x, double y)
{
    return view.mapFromScene(x, y);
}

} // namespace

// The map has no cameras, so the right click is bound to land on empty plan and bring up the map's
// menu, not a camera's.
TEST(SceneViewEditingTest, MapMenuOffersAddOnlyWhileEditing)
{
    const struct
    {
        bool editMode;
        QStringList entries;
    } kCases[] = {
        {false, {kResetZoom, kShowHide, kCloseWindows}},
        {true, {kAddCamera, kResetZoom, kShowHide, kCloseWindows}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.editMode);
        EditedMap edited({});
        // Overrides the edit mode that EditedMap has just switched on.
        edited.view.SetCamerasEditMode(c.editMode);
        Press(edited.view, OnPlan(edited.view, 300, 300), Qt::RightButton);
        ASSERT_EQ(edited.view.menus.size(), 1u);
        EXPECT_EQ(edited.view.menus[0], c.entries);
    }
}

// Runs each entry on a zoomed view and checks that it does its own work and none of the others'.
// The empty choice stands for a menu closed without picking anything.
TEST(SceneViewEditingTest, MapMenuEntriesRunTheirCommands)
{
    const struct
    {
        QString choice;
        int showHide, closeWindows, dialogs;
        bool zoomReset;
    } kCases[] = {
        {kResetZoom, 0, 0, 0, true},  {kShowHide, 1, 0, 0, false}, {kCloseWindows, 0, 1, 0, false},
        {kAddCamera, 0, 0, 1, false}, {QString(), 0, 0, 0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.choice.toStdString());
        EditedMap edited({});
        TestView& view = edited.view;
        // Taken before the wheel turns; after three notches only the reset entry may bring the
        // zoom back to this value.
        const double fitted = Zoom(view);
        for (int i = 0; i < 3; ++i)
            Wheel(view, kNotch);
        QSignalSpy showHide(&view, &SceneView::SignalShowHideCameraWindows);
        QSignalSpy closeWindows(&view, &SceneView::SignalCloseCameraWindows);
        view.menuChoice = c.choice;
        // Queued in every case, but used only when the add entry opens the dialog.
        view.dialogAnswers.push_back(Save(31));
        // Off the centre on purpose: a camera dropped in the middle of the view instead of under
        // the click would fail the check below.
        const QPoint pos = view.viewport()->rect().center() + QPoint(20, 10);
        // Mapped before the click, since a command that changes the zoom would also change what
        // this position maps to.
        const QPointF scenePoint = view.mapToScene(pos);
        Press(view, pos, Qt::RightButton);
        EXPECT_EQ(showHide.count(), c.showHide);
        EXPECT_EQ(closeWindows.count(), c.closeWindows);
        EXPECT_EQ(int(view.dialogRecords.size()), c.dialogs);
        EXPECT_EQ(Zoom(view) == fitted, c.zoomReset);
        const CameraGraphicsItem* added = view.FindCameraItem(31);
        ASSERT_EQ(added != nullptr, c.dialogs > 0);
        if (added != nullptr) {
            EXPECT_NEAR(added->sceneBoundingRect().center().x(), scenePoint.x(), 1e-6);
            EXPECT_NEAR(added->sceneBoundingRect().center().y(), scenePoint.y(), 1e-6);
        }
    }
}

// A right click on a camera gives its own menu of two entries, and leaving without a choice
// neither opens a dialog nor asks a question.
TEST(SceneViewEditingTest, CameraMenuEditsOrDeletes)
{
    const struct
    {
        QString choice;
        int dialogs, questions;
    } kCases[] = {{kEdit, 1, 0}, {kDelete, 0, 1}, {QString(), 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.choice.toStdString());
        EditedMap edited({Camera(4, 500, 400)});
        TestView& view = edited.view;
        view.menuChoice = c.choice;
        Press(view, OnScreen(view, view.FindCameraItem(4)), Qt::RightButton);
        ASSERT_EQ(view.menus.size(), 1u);
        EXPECT_EQ(view.menus[0], QStringList({kEdit, kDelete}));
        ASSERT_EQ(int(view.dialogRecords.size()), c.dialogs);
        if (c.dialogs > 0) {
            EXPECT_EQ(view.dialogRecords[0].QuvNumber, 4) << "a copy of the camera's record";
        }
        EXPECT_EQ(int(view.deletionQuestions.size()), c.questions);
        // The camera goes only after the deletion question was put; editing and closing the menu
        // leave it in place.
        EXPECT_EQ(view.FindCameraItem(4) == nullptr, c.questions > 0);
    }
}

// Insert follows the last mouse position, so the mouse is moved first. Outside edit mode the key
// opens no dialog at all, while a cancelled dialog opens but leaves neither an item nor a signal.
TEST(SceneViewEditingTest, InsertAddsACameraUnderTheMouseWhileEditing)
{
    const struct
    {
        const char* name;
        bool editMode;
        bool save;
        int dialogs;
    } kCases[] = {
        {"saved", true, true, 1},
        {"cancelled", true, false, 1},
        {"not editing", false, true, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EditedMap edited({Camera(1, 100, 100)});
        TestView& view = edited.view;
        view.SetCamerasEditMode(c.editMode);
        QSignalSpy params(&view, &SceneView::SignalCameraParamsChanged);
        view.dialogAnswers.push_back(c.save ? Save(12, [](MapCamera& r) { r.ShowOnNewAlarm = 1; }) : Cancel());
        const QPoint pos = OnPlan(view, 600, 300);
        MoveTo(view, pos);
        PressInsert(view);
        ASSERT_EQ(int(view.dialogRecords.size()), c.dialogs);
        const bool added = c.dialogs > 0 && c.save;
        if (c.dialogs > 0) {
            // A default record serves as the yardstick: with no earlier save in this view, the
            // dialog starts from the default look and number 0.
            const MapCamera fresh;
            EXPECT_EQ(view.dialogRecords[0].QuvNumber, 0);
            EXPECT_EQ(view.dialogRecords[0].Color, fresh.Color);
            EXPECT_FLOAT_EQ(view.dialogRecords[0].Scale, fresh.Scale);
        }
        CameraGraphicsItem* item = view.FindCameraItem(12);
        ASSERT_EQ(item != nullptr, added);
        if (!added) {
            EXPECT_EQ(params.count(), 0);
            continue;
        }
        EXPECT_EQ(Reported(params), std::vector<Params>({{12, true, false}}));
        // The centre of the icon, not its corner, has to sit under the mouse.
        const QPointF center = item->sceneBoundingRect().center();
        EXPECT_NEAR(center.x(), view.mapToScene(pos).x(), 1e-6);
        EXPECT_NEAR(center.y(), view.mapToScene(pos).y(), 1e-6);
        EXPECT_TRUE(item->flags() & QGraphicsItem::ItemIsMovable);
        // Item positions are relative to the parent, so the new camera needs the same parent as
        // the loaded one for its saved coordinates to mean the same.
        EXPECT_EQ(item->parentItem(), view.FindCameraItem(1)->parentItem());
        MapData saved;
        ASSERT_EQ(view.CollectCameras(&saved), 2);
        EXPECT_EQ(saved.Cameras[1].QuvNumber, 12);
        // The saved X is the item's own position in its parent, not the scene centre compared
        // above.
        EXPECT_EQ(saved.Cameras[1].X, item->pos().x());
    }
}

// Without a background of some size a new camera would show nowhere, and the
// save keeps the map's cameras as loaded: the camera would seem added and
// vanish.
TEST(SceneViewEditingTest, InsertWithoutAUsableBackgroundAddsNothing)
{
    const struct
    {
        const char* name;
        bool hasProvider;
        QRectF rect;
    } kCases[] = {
        {"no background", false, QRectF()},
        {"empty background", true, QRectF()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TestView view;
        RectProvider provider(c.rect);
        MapData map = Map({Camera(3, 10, 10)});
        // A null provider and a provider with an empty rectangle are separate ways to have no
        // usable background; both must be refused.
        view.BuildScene(&map, c.hasProvider ? &provider : nullptr);
        view.SetCamerasEditMode(true);
        QSignalSpy params(&view, &SceneView::SignalCameraParamsChanged);
        view.dialogAnswers.push_back(Save(12));
        MoveTo(view, QPoint(200, 200));
        PressInsert(view);
        // The refusal comes before the dialog, so the user is not asked for entries that would be
        // thrown away. The queued answer stays unused.
        EXPECT_TRUE(view.dialogRecords.empty());
        EXPECT_EQ(view.notEditableMessages, 1);
        EXPECT_EQ(view.FindCameraItem(12), nullptr);
        EXPECT_EQ(params.count(), 0);
        // The loaded camera is still collected, and no second one.
        EXPECT_EQ(view.CollectCameras(&map), 1);
    }
}

// On a map whose picture cannot be read every camera sits on the empty
// background's corner, and the save keeps the cameras as loaded: an edit, a
// deletion or a drag would be shown and then lost. Each is refused with the
// message that adding gives, and the file keeps what the view shows.
TEST(SceneViewEditingTest, EditsWhereNothingShowsTheCamerasPlacesAreRefused)
{
    test_support::TempFolder folder;
    MapData written = Map({Camera(1, 400, 300), Camera(2, 700, 500)});
    written.Source = MapData::kSourceImageFile;
    // No such file is created in the folder, so the picture cannot be read although the map itself
    // loads.
    written.FilePath = "absent.png";
    const QString path = folder.File(QStringLiteral("map.xml"));
    // Written and loaded through the real file path, so that the final read shows what a user's
    // save would leave on disk.
    ASSERT_TRUE(SettingsManager::WriteMap(&written, path));
    MapDocument document;
    ASSERT_TRUE(document.Load(path));
    TestView view;
    view.BuildScene(document.GetSettings(), document.CreateProvider());
    view.SetCamerasEditMode(true);
    QSignalSpy params(&view, &SceneView::SignalCameraParamsChanged);
    view.dialogAnswers.push_back(Save(9));
    CameraGraphicsItem* first = view.FindCameraItem(1);
    ASSERT_NE(first, nullptr);
    // Not movable even though edit mode is on; the missing background outweighs the mode.
    EXPECT_FALSE(first->flags() & QGraphicsItem::ItemIsMovable);

    // Edit, delete, drag and insert in turn, all on the same view, so each must leave it fit for
    // the next.
    const std::function<void()> kAttempts[] = {
        [&] { view.ShowDialogEditCamera(1); },
        [&] { view.ShowDialogDelCamera(2); },
        [&] { Press(view, OnScreen(view, first), Qt::LeftButton); },
        [&] {
            MoveTo(view, OnScreen(view, first));
            PressInsert(view);
        },
    };
    int attempt = 0;
    for (const auto& tryIt : kAttempts) {
        SCOPED_TRACE(attempt);
        tryIt();
        // One more message is due per attempt: 1 after the edit, 2 after the deletion, up to 4
        // after Insert.
        EXPECT_EQ(view.notEditableMessages, ++attempt);
    }
    EXPECT_TRUE(view.dialogRecords.empty());
    EXPECT_TRUE(view.deletionQuestions.empty());
    EXPECT_EQ(params.count(), 0);
    // The same item as before the attempts, not one rebuilt with the same number.
    EXPECT_EQ(view.FindCameraItem(1), first);
    EXPECT_NE(view.FindCameraItem(2), nullptr);
    EXPECT_EQ(first->GetNumber(), 1);

    // Collected into the document's own settings, since that is what Save writes.
    ASSERT_EQ(view.CollectCameras(document.GetSettings()), 2);
    ASSERT_TRUE(document.Save());
    MapData read;
    ASSERT_TRUE(SettingsManager::ReadMap(&read, path));
    ASSERT_EQ(read.Cameras.size(), 2u);
    EXPECT_EQ(read.Cameras[0].QuvNumber, 1);
    // The loaded coordinates, not the corner where the item was shown.
    EXPECT_EQ(QPointF(read.Cameras[0].X, read.Cameras[0].Y), QPointF(400, 300));
    EXPECT_EQ(read.Cameras[1].QuvNumber, 2);
    EXPECT_EQ(QPointF(read.Cameras[1].X, read.Cameras[1].Y), QPointF(700, 500));
}

// A map file may number a camera 0. Editing it keeps its own look and
// information; the last save's settings are for new cameras only.
TEST(SceneViewEditingTest, OnlyANewCameraStartsFromTheLastSave)
{
    // New records start at number 0 too, so the number alone cannot tell this camera from a new
    // one; the dialog's purpose has to.
    MapCamera zero = Camera(0, 300, 300);
    zero.Angle = 30;
    zero.Color = 0x0000FF;
    zero.Info = "yard";
    EditedMap edited({zero});
    TestView& view = edited.view;
    view.ShowDialogEditCamera(0);
    view.ShowDialogAddCamera(600, 400);
    ASSERT_EQ(view.dialogRecords.size(), 2u);
    EXPECT_EQ(view.dialogPurposes, std::vector<DialogCameraEdit::Purpose>({DialogCameraEdit::Purpose::kExistingCamera,
                                                                           DialogCameraEdit::Purpose::kNewCamera}));
    // Angle, colour and information all come from the map's record, not from the defaults or an
    // earlier save.
    EXPECT_EQ(view.dialogRecords[0].Angle, 30);
    EXPECT_EQ(view.dialogRecords[0].Color, 0x0000FFu);
    EXPECT_EQ(view.dialogRecords[0].Info, "yard");
}

// Saving a number that is in use brings up a message and then the dialog again, filled with what
// was entered. The loop ends with a free number or a cancel, and the camera that holds the number
// is untouched either way.
TEST(SceneViewEditingTest, AddingATakenNumberAsksAgainWithTheEntriesKept)
{
    const struct
    {
        const char* name;
        DialogAnswer second;
        int added;
    } kCases[] = {
        {"then cancelled", Cancel(), 0},
        {"then another number", Save(13), 13},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EditedMap edited({Camera(12, 300, 300)});
        TestView& view = edited.view;
        CameraGraphicsItem* taken = view.FindCameraItem(12);
        QSignalSpy params(&view, &SceneView::SignalCameraParamsChanged);
        int highlighted = 0;
        // Measured from inside the message, because the highlight lasts no longer than that; after
        // the command the count must be back at 0.
        view.whileDuplicateMessage = [&](int) { highlighted = PixelsOnItem(view, taken, kDuplicateHighlight); };
        view.dialogAnswers.push_back(Save(12, [](MapCamera& r) { r.Info = "yard"; }));
        view.dialogAnswers.push_back(c.second);
        view.ShowDialogAddCamera(700, 500);

        EXPECT_EQ(view.duplicateMessages, std::vector<int>({12}));
        EXPECT_GT(highlighted, kRingPixels);
        EXPECT_EQ(PixelsOnItem(view, taken, kDuplicateHighlight), 0);
        ASSERT_EQ(view.dialogRecords.size(), 2u);
        // The second dialog still shows the refused 12, next to the information typed the first
        // time.
        EXPECT_EQ(view.dialogRecords[1].QuvNumber, 12);
        EXPECT_EQ(view.dialogRecords[1].Info, "yard");
        EXPECT_EQ(view.FindCameraItem(12), taken);
        MapData saved;
        EXPECT_EQ(view.CollectCameras(&saved), c.added != 0 ? 2 : 1);
        if (c.added != 0) {
            // Only the number finally accepted is reported; the refused 12 leaves no signal.
            EXPECT_EQ(Reported(params), std::vector<Params>({{13, false, false}}));
        } else {
            EXPECT_EQ(params.count(), 0);
        }
    }
}

// A renumbered camera's old number leaves the controller's alarm and plate
// lists unless another camera of the map still has it.
TEST(SceneViewEditingTest, EditingKeepsOrChangesTheNumber)
{
    const struct
    {
        const char* name;
        std::vector<DialogAnswer> answers;
        std::vector<int> messages;
        int numberAfter;
        // The new number comes first, then the old one with both flags off. Going from 5 to 9
        // gives {9, false, false}, {5, false, false}, while keeping 5 gives a single report.
        std::vector<Params> reported;
    } kCases[] = {
        {"same number", {Save(5, [](MapCamera& r) { r.ShowOnNewAlarm = 1; })}, {}, 5, {{5, true, false}}},
        {"free number", {Save(9)}, {}, 9, {{9, false, false}, {5, false, false}}},
        {"taken number, cancelled", {Save(7), Cancel()}, {7}, 5, {}},
        {"taken number, then a free one", {Save(7), Save(9)}, {7}, 9, {{9, false, false}, {5, false, false}}},
        {"cancelled", {Cancel()}, {}, 5, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MapCamera five = Camera(5, 200, 300);
        five.Angle = 30;
        EditedMap edited({five, Camera(7, 600, 300)});
        TestView& view = edited.view;
        CameraGraphicsItem* edited5 = view.FindCameraItem(5);
        CameraGraphicsItem* seven = view.FindCameraItem(7);
        QSignalSpy params(&view, &SceneView::SignalCameraParamsChanged);
        int takenHighlighted = 0;
        int editedHighlighted = 0;
        view.whileDuplicateMessage = [&](int) {
            // Both rings are counted during the message: one on the camera holding 7, the other on
            // the camera being edited.
            takenHighlighted = PixelsOnItem(view, seven, kDuplicateHighlight);
            editedHighlighted = PixelsOnItem(view, edited5, kEditedHighlight);
        };
        view.dialogAnswers.assign(c.answers.begin(), c.answers.end());
        view.ShowDialogEditCamera(5);

        EXPECT_EQ(view.duplicateMessages, c.messages);
        if (!c.messages.empty()) {
            EXPECT_GT(takenHighlighted, kRingPixels);
            EXPECT_GT(editedHighlighted, kRingPixels);
        }
        EXPECT_EQ(PixelsOnItem(view, edited5, kEditedHighlight), 0);
        EXPECT_EQ(edited5->GetNumber(), c.numberAfter);
        // The same item carries the new number; renumbering does not replace it.
        EXPECT_EQ(view.FindCameraItem(c.numberAfter), edited5);
        EXPECT_EQ(view.FindCameraItem(7), seven);
        if (c.numberAfter != 5) {
            EXPECT_EQ(view.FindCameraItem(5), nullptr);
        }
        // Save changed only the number, so the angle of 30 must survive the edit.
        EXPECT_EQ(edited5->GetAngle(), 30);
        EXPECT_EQ(Reported(params), c.reported);
        MapData saved;
        ASSERT_EQ(view.CollectCameras(&saved), 2);
        // The renumbered camera keeps its place in the saved order, ahead of camera 7.
        EXPECT_EQ(saved.Cameras[0].QuvNumber, c.numberAfter);
    }
}

// A map file may hold a number twice; the other camera of the number keeps it
// in the controller's lists with its own flags.
TEST(SceneViewEditingTest, AnOldNumberIsReportedAsItsRemainingCameraHasIt)
{
    const struct
    {
        const char* name;
        bool twice;
        bool deleteIt;
        std::vector<Params> reported;
    } kCases[] = {
        {"renumbered", false, false, {{9, false, false}, {5, false, false}}},
        {"renumbered, number twice", true, false, {{9, false, false}, {5, true, true}}},
        {"deleted", false, true, {{5, false, false}}},
        {"deleted, number twice", true, true, {{5, true, true}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The first camera 5 has both flags off and the second has both on, so the report tells
        // which of them it describes.
        std::vector<MapCamera> cameras {Camera(5, 200, 300)};
        if (c.twice) {
            MapCamera again = Camera(5, 600, 300);
            again.ShowOnNewAlarm = 1;
            again.ShowOnNewAutoPlate = 1;
            cameras.push_back(again);
        }
        EditedMap edited(cameras);
        TestView& view = edited.view;
        QSignalSpy params(&view, &SceneView::SignalCameraParamsChanged);
        // Serves the edit cases; a deletion puts a question instead of opening this dialog.
        view.dialogAnswers.push_back(Save(9));
        if (c.deleteIt)
            view.ShowDialogDelCamera(5);
        else
            view.ShowDialogEditCamera(5);
        // With 5 held twice, renumbering the first gives {9, false, false} and then {5, true,
        // true}, the flags of the one that stays. Without the twin the second report is {5, false,
        // false}.
        EXPECT_EQ(Reported(params), c.reported);
        const CameraGraphicsItem* remaining = view.FindCameraItem(5);
        ASSERT_EQ(remaining != nullptr, c.twice);
        if (remaining != nullptr) {
            // The position shows that the command acted on the first camera of the number and left
            // the second.
            EXPECT_EQ(remaining->pos(), QPointF(600, 300));
        }
    }
}

// Answering no must leave the camera, the saved list and the signals as they were; answering yes
// removes one camera and sends one report.
TEST(SceneViewEditingTest, DeletingAsksFirst)
{
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        EditedMap edited({Camera(4, 200, 200), Camera(6, 400, 200)});
        TestView& view = edited.view;
        view.deletionAnswer = yes;
        QSignalSpy params(&view, &SceneView::SignalCameraParamsChanged);
        view.ShowDialogDelCamera(4);
        EXPECT_EQ(view.deletionQuestions, std::vector<int>({4}));
        EXPECT_EQ(view.FindCameraItem(4) == nullptr, yes);
        EXPECT_EQ(params.count(), yes ? 1 : 0);
        MapData saved;
        ASSERT_EQ(view.CollectCameras(&saved), yes ? 1 : 2);
        // Camera 6 is last in the list whether or not camera 4 was removed.
        EXPECT_EQ(saved.Cameras.back().QuvNumber, 6);
    }
}

// The preview is a child of a camera item and goes first, whichever camera it
// shows; frames that still come find no preview.
TEST(SceneViewEditingTest, DeletingACameraClosesThePreview)
{
    // Camera 1 carries the preview and camera 2 does not; deleting either must close it.
    for (int deleted : {1, 2}) {
        SCOPED_TRACE(deleted);
        EditedMap edited({Camera(1, 200, 200), Camera(2, 600, 200)});
        TestView& view = edited.view;
        // Resting the mouse on the camera is what opens its preview.
        MoveTo(view, OnScreen(view, view.FindCameraItem(1)));
        ASSERT_NE(PreviewOf(view.FindCameraItem(1)), nullptr);
        QSignalSpy closed(&view, &SceneView::SignalCameraPreviewClosed);
        view.ShowDialogDelCamera(deleted);
        ASSERT_EQ(closed.count(), 1);
        // Names the camera that was previewed, even when camera 2 is the one deleted.
        EXPECT_EQ(closed.at(0).at(0).toInt(), 1);
        EXPECT_EQ(view.FindCameraItem(deleted), nullptr);
        // One red pixel in blue, green, red order, delivered after the preview has gone.
        const unsigned char pixel[3] = {0, 0, 255};
        view.PreviewNewFrame(1, 0.0, 1, 1, 3, FrameFormat::Bgr24, pixel);
        // Forces a repaint, so that anything left of the closed preview would be drawn now.
        view.viewport()->grab();
        if (deleted == 2) {
            EXPECT_EQ(PreviewOf(view.FindCameraItem(1)), nullptr);
        }
    }
}

// A larger icon is found where it now reaches and still zooms about its
// centre.
TEST(SceneViewEditingTest, AnEditedSizeTakesEffectAtOnce)
{
    EditedMap edited({Camera(5, 400, 300)});
    TestView& view = edited.view;
    // Zoomed in first, so that an icon of constant screen size and one that grows with the map
    // give different results.
    for (int i = 0; i < 2; ++i)
        Wheel(view, kNotch);
    CameraGraphicsItem* item = view.FindCameraItem(5);
    view.viewport()->grab();
    const QSizeF before = item->IconRect().size();
    view.dialogAnswers.push_back(Save(5, [](MapCamera& r) { r.Scale = 0.9f; }));
    view.ShowDialogEditCamera(5);

    const QRectF after = item->IconRect();
    EXPECT_GT(after.width(), 2 * before.width());
    // The origin has to move with the new rectangle; left at the old centre, the larger icon would
    // drift as the zoom changes.
    EXPECT_EQ(item->transformOriginPoint(), after.center());
    // Three units inside the new corner. The icon has more than doubled in width, so this point
    // lies beyond its old reach, and finding the item there shows that the scene knows the new
    // bounds.
    const QPoint farCorner = view.mapFromScene(item->mapToScene(after.bottomRight() - QPointF(3, 3)));
    EXPECT_EQ(view.itemAt(farCorner), item);
    // Maps the icon through both the item's and the view's transform. The width must come out
    // unchanged, as the icon does not scale with the zoom.
    const QRectF onScreen = item->deviceTransform(view.viewportTransform()).mapRect(after);
    EXPECT_NEAR(onScreen.width(), after.width(), 1e-6);
}

// The record keeps its text in Windows-1251; printed as it stood, the trace
// showed only replacement characters.
TEST(SceneViewEditingTest, TheTraceOfAnAddedCameraShowsItsTextReadable)
{
    EditedMap edited({});
    TestView& view = edited.view;
    // The four bytes are the Windows-1251 form of the word expected in the trace below.
    view.dialogAnswers.push_back(Save(31, [](MapCamera& record) { record.Info = "\xc2\xf5\xee\xe4"; }));
    // In place before the key press, with the category's debug output switched on, so that the
    // trace of the adding is caught.
    CapturedMessages messages(QStringLiteral("quvmap.trace.debug=true"));
    PressInsert(view);
    // Checked first, since a camera that was not added would leave no trace to look for.
    ASSERT_NE(view.FindCameraItem(31), nullptr);
    EXPECT_TRUE(messages.Messages().contains(QStringLiteral("quvmap.trace:       info Вход")))
        << messages.Messages().join(QLatin1Char('|')).toStdString();
}
