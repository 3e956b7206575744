/*
 * Tests the camera editing dialog by working its widgets as a user would and looking at the
 * MapCamera behind it. The dialog fills its form from the caller's record and writes colour,
 * sliders, icon type and check boxes back at once, before Save or Cancel, so Cancel does not undo
 * them. Save accepts only a positive number, and it also leaves the camera's look for the next new
 * camera. That look outlives the dialog and is shared by the tests, so a test that opens a new
 * camera cannot count on particular starting values.
 */
#include "map_scene/dialog_camera_edit.h"
#include "map_scene/qt_color_picker.h"
#include "tests/support/dialog_children.h"
#include "tests/support/form_text_fit.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The purpose, not the number in the record, decides whether the dialog starts from the last saved
// look or from the record's own.
constexpr auto kNew = DialogCameraEdit::Purpose::kNewCamera;
constexpr auto kExisting = DialogCameraEdit::Purpose::kExistingCamera;

void SetText(const QDialog& dialog, const char* edit, const QString& text)
{
    // The field is emptied first, so a text the validator refuses leaves it empty instead of
    // leaving the old one.
    auto* lineEdit = Child<QLineEdit>(dialog, edit);
    lineEdit->selectAll();
    lineEdit->del();
    lineEdit->insert(text); // as typed: the validator and the length limit apply
}

int Slider(const QDialog& dialog, const char* name)
{
    return Child<QSlider>(dialog, name)->value();
}

void MoveSlider(const QDialog& dialog, const char* name, int value)
{
    Child<QSlider>(dialog, name)->setValue(value);
}

// Opens the colour list and clicks the entry of that name.
void ChooseListedColor(const QDialog& dialog, const QString& name)
{
    auto* picker = Child<QtColorPicker>(dialog, "pushButtonColorPicker");
    QTest::mouseClick(picker, Qt::LeftButton);
    // ASSERT leaves only this helper; the test that called it goes on to its own checks.
    ASSERT_NE(picker->Popup(), nullptr);
    for (QToolButton* swatch : picker->Popup()->findChildren<QToolButton*>())
        if (swatch->toolTip() == name) {
            // Swatches are told apart by their tooltips, which hold the colour names. Returning at
            // once means no swatch is touched after the click.
            QTest::mouseClick(swatch, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no colour " << name.toStdString();
}

MapCamera Existing(int number)
{
    MapCamera camera;
    camera.QuvNumber = number;
    camera.Info = "gate";
    return camera;
}

// The colour a person sees in the preview: every pixel that shows, alike.
QColor PreviewColor(const QDialog& dialog)
{
    // A label without a pixmap gives an empty image here, and the colour returned is then invalid
    // and equals no expected one.
    const QImage picture = Child<QLabel>(dialog, "labelImage")->pixmap(Qt::ReturnByValue).toImage();
    QColor seen;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // Partly clear pixels, as at smoothed edges, may read back as slightly different
            // colours, so they are passed over. A translucent camera may leave no full pixel at
            // all, so callers need an opaque one.
            if (pixel.alpha() == 255) {
                EXPECT_TRUE(!seen.isValid() || pixel == seen) << x << ", " << y;
                seen = pixel;
            }
        }
    return seen;
}

} // namespace

TEST(DialogCameraEditTest, FormShowsItsTextsAndRanges)
{
    MapCamera camera = Existing(4);
    DialogCameraEdit dialog(&camera, kExisting);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Редактирование камеры"));
    // Larger where the system font needs room for the texts.
    EXPECT_GE(dialog.width(), 611);
    EXPECT_GE(dialog.height(), 302);
    // Equal minimum and maximum mean a fixed size. expandedTo takes the larger of each side, so
    // the next check holds only if neither side is under the layout's hint.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.size(), dialog.size().expandedTo(dialog.minimumSizeHint())) << "no text is cut";
    const struct
    {
        const char* name;
        QString text;
    } kTexts[] = {
        {"labelNumber", QStringLiteral("Номер в системе QUV")},
        {"labelInfo", QStringLiteral("Информация о камере")},
        {"radioCameraPlain", QStringLiteral("Тип 1")},
        {"radioCameraPlainCircle", QStringLiteral("Тип 2")},
        {"label", QStringLiteral("Угол")},
        {"label_2", QStringLiteral("Непрозрачность")},
        {"label_3", QStringLiteral("Размер")},
        {"checkBoxShowOnAlarm", QStringLiteral("Отображать при тревоге QUVCenter")},
        {"checkBoxShowOnNewAutoPlate", QStringLiteral("Отображать при новом номере QUVВекса")},
        {"buttonSave", QStringLiteral("Сохранить")},
        {"buttonCancel", QStringLiteral("Отмена")},
    };
    for (const auto& t : kTexts) {
        // Labels and buttons have no common class with a text, but each has the text property.
        EXPECT_EQ(Child(dialog, t.name)->property("text").toString(), t.text) << t.name;
    }
    // The angle is in degrees, the opacity in hundredths and the size in tenths: 20 to 100 stands
    // for an Alpha of 0.2 to 1.0, and 2 to 10 for a Scale of 0.2 to 1.0.
    const struct
    {
        const char* name;
        int minimum, maximum;
    } kRanges[] = {{"sliderCameraAngle", -180, 180}, {"sliderCameraAlpha", 20, 100}, {"sliderCameraScale", 2, 10}};
    for (const auto& r : kRanges) {
        EXPECT_EQ(Child<QSlider>(dialog, r.name)->minimum(), r.minimum) << r.name;
        EXPECT_EQ(Child<QSlider>(dialog, r.name)->maximum(), r.maximum) << r.name;
    }
    // Five digits reach 99999 at most, which an int holds.
    EXPECT_EQ(Child<QLineEdit>(dialog, "editNumber")->maxLength(), 5);
    EXPECT_TRUE(Child<QtColorPicker>(dialog, "pushButtonColorPicker")->colorDialogEnabled());
    EXPECT_EQ(Child<QLineEdit>(dialog, "editNumber")->text(), QStringLiteral("4"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "editInfo")->text(), QStringLiteral("gate"));
}

// A saved camera's look is where the next new camera starts; its number and
// information are not.
TEST(DialogCameraEditTest, ANewCameraStartsFromTheLastSave)
{
    MapCamera saved;
    {
        DialogCameraEdit dialog(&saved, kNew);
        SetText(dialog, "editNumber", QStringLiteral("12"));
        SetText(dialog, "editInfo", QStringLiteral("ворота"));
        MoveSlider(dialog, "sliderCameraAngle", 45);
        MoveSlider(dialog, "sliderCameraScale", 5);
        // Opaque, whatever look another test saved last: the preview is read
        // by its opaque pixels.
        MoveSlider(dialog, "sliderCameraAlpha", 100);
        ChooseListedColor(dialog, QStringLiteral("Красный"));
        Click(dialog, "buttonSave");
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(saved.QuvNumber, 12);
    EXPECT_EQ(saved.Color, 0x00FF0000u);

    MapCamera next;
    DialogCameraEdit dialog(&next, kNew);
    EXPECT_EQ(Slider(dialog, "sliderCameraAngle"), 45);
    EXPECT_EQ(Slider(dialog, "sliderCameraScale"), 5);
    EXPECT_EQ(Child<QtColorPicker>(dialog, "pushButtonColorPicker")->currentColor(), QColor(Qt::red));
    EXPECT_TRUE(Child<QLineEdit>(dialog, "editNumber")->text().isEmpty());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "editInfo")->text().isEmpty());
    // The look is in the record as soon as the dialog is built, before anything is touched; the
    // size slider at 5 is a Scale of 0.5.
    EXPECT_EQ(next.QuvNumber, 0);
    EXPECT_EQ(next.Angle, 45);
    EXPECT_FLOAT_EQ(next.Scale, 0.5f);
    EXPECT_EQ(next.Color, 0x00FF0000u);
    EXPECT_TRUE(next.Info.empty());
    EXPECT_EQ(PreviewColor(dialog), QColor(Qt::red));
}

// Filling the form must not write its clamped values back.
TEST(DialogCameraEditTest, OpacityBelowTheSliderStaysUntilMoved)
{
    // 0.1 is 10 on the slider, under its minimum of 20, so the slider shows 20. Setting a slider
    // announces a change, and if the dialog took that for the user's, 0.1 would become 0.2.
    MapCamera camera = Existing(3);
    camera.Alpha = 0.1f;
    camera.Scale = 0.3f;
    DialogCameraEdit dialog(&camera, kExisting);
    EXPECT_EQ(Slider(dialog, "sliderCameraAlpha"), 20);
    EXPECT_EQ(Slider(dialog, "sliderCameraScale"), 3);
    EXPECT_FLOAT_EQ(camera.Alpha, 0.1f);
    // 21 and not 20: a slider set to the value it already has announces no change.
    MoveSlider(dialog, "sliderCameraAlpha", 21);
    EXPECT_FLOAT_EQ(camera.Alpha, 0.21f);
}

// A map file may hold numbers no int can take: the sliders show what the map
// draws, as near as their range allows, and the record keeps what was read.
TEST(DialogCameraEditTest, ValuesThatAreNoNumbersShowAsTheMapDrawsThem)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The value must be brought into range before it becomes an int, since converting NaN or 1e30
    // is undefined. NaN opacity is drawn opaque, hence 100. A NaN, infinite, zero or negative size
    // is drawn at 0.3, hence 3. A size of 1e30 is drawn at 2, which would be 20 on the slider and
    // stops at its maximum of 10.
    const struct
    {
        float alpha, scale;
        int alphaSlider, scaleSlider;
    } kCases[] = {
        {kNaN, kNaN, 100, 3},           {1e30f, 1e30f, 100, 10},   {-1e30f, -1e30f, 20, 3},
        {kInfinity, kInfinity, 100, 3}, {-kInfinity, 0.0f, 20, 3}, {0.5f, 1.5f, 50, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " " << c.scale);
        MapCamera camera = Existing(7);
        camera.Alpha = c.alpha;
        camera.Scale = c.scale;
        DialogCameraEdit dialog(&camera, kExisting);
        EXPECT_EQ(Slider(dialog, "sliderCameraAlpha"), c.alphaSlider);
        EXPECT_EQ(Slider(dialog, "sliderCameraScale"), c.scaleSlider);
        // The preview is made from the same odd values and must still come out.
        EXPECT_FALSE(Child<QLabel>(dialog, "labelImage")->pixmap(Qt::ReturnByValue).isNull());
        const auto same = [](float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; };
        EXPECT_TRUE(same(camera.Alpha, c.alpha));
        EXPECT_TRUE(same(camera.Scale, c.scale));
    }
}

// A camera of a map file numbered 0 is an existing camera: it keeps its own
// look, whatever the last save left for new ones.
TEST(DialogCameraEditTest, AnExistingCameraNumberedZeroKeepsItsLook)
{
    {
        // Leaves an angle of 45 for new cameras, so a look wrongly taken from there would show as
        // 45 and not -60.
        MapCamera saved;
        DialogCameraEdit dialog(&saved, kNew);
        SetText(dialog, "editNumber", QStringLiteral("12"));
        MoveSlider(dialog, "sliderCameraAngle", 45);
        Click(dialog, "buttonSave");
    }
    MapCamera zero = Existing(0);
    zero.Angle = -60;
    zero.Color = 0x0000FF;
    DialogCameraEdit dialog(&zero, kExisting);
    EXPECT_EQ(Slider(dialog, "sliderCameraAngle"), -60);
    EXPECT_EQ(Child<QtColorPicker>(dialog, "pushButtonColorPicker")->currentColor(), QColor(Qt::blue));
    EXPECT_EQ(Child<QLineEdit>(dialog, "editInfo")->text(), QStringLiteral("gate"));
    EXPECT_EQ(zero.Angle, -60);
    EXPECT_EQ(zero.Info, "gate");
}

TEST(DialogCameraEditTest, SlidersWriteTheRecordAndShowItAgain)
{
    // 0.53 and 0.59 have no exact float, and the nearest ones lie just below. Cutting the fraction
    // of value x 100 would reopen the dialog at 52 and 58, so the way back to the slider has to
    // round.
    const struct
    {
        const char* slider;
        int value;
        std::function<double(const MapCamera&)> field;
        double expected;
    } kCases[] = {
        {"sliderCameraAngle", -30, [](const MapCamera& c) { return c.Angle; }, -30},
        {"sliderCameraAngle", 180, [](const MapCamera& c) { return c.Angle; }, 180},
        {"sliderCameraScale", 7, [](const MapCamera& c) { return c.Scale; }, 0.7},
        {"sliderCameraScale", 10, [](const MapCamera& c) { return c.Scale; }, 1.0},
        {"sliderCameraAlpha", 53, [](const MapCamera& c) { return c.Alpha; }, 0.53},
        {"sliderCameraAlpha", 59, [](const MapCamera& c) { return c.Alpha; }, 0.59},
        {"sliderCameraAlpha", 20, [](const MapCamera& c) { return c.Alpha; }, 0.2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.slider << " " << c.value);
        MapCamera camera = Existing(8);
        {
            DialogCameraEdit dialog(&camera, kExisting);
            MoveSlider(dialog, c.slider, c.value);
            EXPECT_NEAR(c.field(camera), c.expected, 1e-6);
            Click(dialog, "buttonSave");
        }
        DialogCameraEdit again(&camera, kExisting);
        EXPECT_EQ(Slider(again, c.slider), c.value);
    }
}

TEST(DialogCameraEditTest, IconTypeChecksItsRadioButton)
{
    // Type 2 matches neither button, so none is checked and no picture is drawn; the label then
    // shows its text instead of a pixmap.
    const struct
    {
        std::uint32_t type;
        bool plain, circle, preview;
    } kCases[] = {{0, true, false, true}, {1, false, true, true}, {2, false, false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        MapCamera camera = Existing(5);
        camera.Type = c.type;
        DialogCameraEdit dialog(&camera, kExisting);
        EXPECT_EQ(Child<QRadioButton>(dialog, "radioCameraPlain")->isChecked(), c.plain);
        EXPECT_EQ(Child<QRadioButton>(dialog, "radioCameraPlainCircle")->isChecked(), c.circle);
        auto* label = Child<QLabel>(dialog, "labelImage");
        EXPECT_EQ(!label->pixmap(Qt::ReturnByValue).isNull(), c.preview);
        if (!c.preview) {
            EXPECT_EQ(label->text(), QStringLiteral("TextLabel"));
        }
        // One click gives even a record of type 2 a type that can be drawn, and the preview comes
        // back with it.
        QTest::mouseClick(Child(dialog, "radioCameraPlainCircle"), Qt::LeftButton);
        EXPECT_EQ(camera.Type, 1u);
        EXPECT_FALSE(label->pixmap(Qt::ReturnByValue).isNull());
        QTest::mouseClick(Child(dialog, "radioCameraPlain"), Qt::LeftButton);
        EXPECT_EQ(camera.Type, 0u);
    }
}

// Only a positive number closes the dialog; a negative one would name no
// camera and must not reach the map.
TEST(DialogCameraEditTest, SaveNeedsAPositiveNumber)
{
    const struct
    {
        QString typed;
        bool accepted;
        int number;
    } kCases[] = {
        {QString(), false, 0},
        {QStringLiteral("abc"), false, 0},
        {QStringLiteral("0"), false, 0},
        {QStringLiteral("-5"), false, 0},
        {QStringLiteral("17"), true, 17},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed.toStdString());
        MapCamera camera;
        DialogCameraEdit dialog(&camera, kNew);
        // Shown first, because a dialog that was never shown is not visible, and the refused cases
        // would look closed.
        dialog.show();
        SetText(dialog, "editNumber", c.typed);
        SetText(dialog, "editInfo", QStringLiteral("двор"));
        Click(dialog, "buttonSave");
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(camera.QuvNumber, c.number);
        // The information is in the record even when Save refuses the number, as Windows-1251
        // bytes, one for each letter.
        EXPECT_EQ(camera.Info, "\xE4\xE2\xEE\xF0"); // "двор" in Windows-1251
    }
}

TEST(DialogCameraEditTest, ChoicesGoIntoTheRecordAtOnce)
{
    MapCamera camera = Existing(6);
    camera.Color = 0x123456;
    DialogCameraEdit dialog(&camera, kExisting);
    dialog.show();
    // 0x123456 is not in the colour list, so the button has no name to show and holds a single
    // space; choosing a listed colour below puts its name there.
    EXPECT_EQ(Child<QtColorPicker>(dialog, "pushButtonColorPicker")->text(), QStringLiteral(" "));
    EXPECT_EQ(PreviewColor(dialog), QColor(0x12, 0x34, 0x56));

    ChooseListedColor(dialog, QStringLiteral("Темно-фиолетовый"));
    EXPECT_EQ(camera.Color, 0x00800080u);
    EXPECT_EQ(Child<QtColorPicker>(dialog, "pushButtonColorPicker")->text(), QStringLiteral("Темно-фиолетовый"));
    EXPECT_EQ(PreviewColor(dialog), QColor(128, 0, 128));
    QTest::mouseClick(Child(dialog, "checkBoxShowOnAlarm"), Qt::LeftButton);
    QTest::mouseClick(Child(dialog, "checkBoxShowOnNewAutoPlate"), Qt::LeftButton);
    EXPECT_EQ(camera.ShowOnNewAlarm, 1);
    EXPECT_EQ(camera.ShowOnNewAutoPlate, 1);

    Click(dialog, "buttonCancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(camera.Color, 0x00800080u) << "the caller drops the record after Cancel";
}

TEST(DialogCameraEditTest, EveryTextShowsWholeAndTheDialogFitsASmallScreen)
{
    // A new record and dialog on each call, so the fixed size is worked out anew for each scale
    // rather than carried over.
    form_text_fit::ForEachFontSize([](double scale) {
        MapCamera camera = Existing(4);
        DialogCameraEdit dialog(&camera, kExisting);
        form_text_fit::ExpectTextsWhole(&dialog, scale);
        EXPECT_TRUE(form_text_fit::FitsSmallScreen(dialog.size())) << dialog.width() << " x " << dialog.height();
    });
}
