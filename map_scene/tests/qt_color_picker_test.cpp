/*
 * Exercises a colour picker button from outside: it sets colours or clicks with the mouse, then
 * reads back the button's text, its colorChanged signal and the pixels it paints. Most tests start
 * from a filled picker whose list runs rust, leaf, sea, and helpers sort the popup's buttons into
 * listed swatches and the free choice. The colour dialog never opens, because a subclass answers
 * in its place. Where only the click is to be counted, the starting colour is set before the
 * signal spy is attached.
 */
#include "map_scene/qt_color_picker.h"

#include <QFrame>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Saturated colours no widget style paints by itself.
const QColor kLeaf(1, 200, 3);
const QColor kSea(2, 40, 220);
const QColor kRust(210, 90, 4);
// The swatch of a 16 x 16 icon less its frame.
constexpr int kSwatchInside = 14 * 14;

// Answers the colour dialog from the test.
class ScriptedPicker : public QtColorPicker
{
public:
    // Left empty, it stands for a cancelled dialog.
    std::optional<QColor> dialogAnswer;
    int dialogRuns = 0;

protected:
    QColor AskColor(const QColor&) override
    {
        ++dialogRuns;
        // A default QColor is invalid, which is also what QColorDialog::getColor returns on
        // cancel.
        return dialogAnswer.value_or(QColor());
    }
};

// Counts exact matches only, so blended edge pixels are left out; callers therefore compare with
// "at least".
int PixelsOf(QWidget& widget, const QColor& color)
{
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == color ? 1 : 0;
    return count;
}

// Leaves out the "..." button and keeps the order in which findChildren returns the buttons. The
// grid test matches them to the list by index.
std::vector<QToolButton*> Swatches(const QFrame& popup)
{
    std::vector<QToolButton*> swatches;
    for (QToolButton* button : popup.findChildren<QToolButton*>())
        if (button->text() != QStringLiteral("..."))
            swatches.push_back(button);
    return swatches;
}

// Returns null when the popup has no such button, which is how a disabled colour dialog shows.
QToolButton* FreeChoice(const QFrame& popup)
{
    for (QToolButton* button : popup.findChildren<QToolButton*>())
        if (button->text() == QStringLiteral("..."))
            return button;
    return nullptr;
}

struct PickerFixture
{
    PickerFixture()
    {
        picker.setText(QStringLiteral("Цвет"));
        picker.insertColor(kLeaf, QStringLiteral("Лист"));
        picker.insertColor(kSea, QStringLiteral("Море"));
        // Index 0 puts rust ahead of the two colours already listed, so insertion order and list
        // order differ.
        picker.insertColor(kRust, QStringLiteral("Ржавчина"), 0);
        picker.resize(160, 30);
        picker.show();
    }
    ScriptedPicker picker;
};

} // namespace

TEST(QtColorPickerTest, TheButtonShowsTheListedNameAndASwatch)
{
    const struct
    {
        const char* name;
        QColor color;
        QString text;
    } kCases[] = {
        {"listed", kSea, QStringLiteral("Море")},
        {"inserted first", kRust, QStringLiteral("Ржавчина")},
        {"not listed", QColor(17, 34, 51), QStringLiteral("#112233")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PickerFixture fixture;
        // Until a colour is set the button shows its own caption; afterwards the colour's name
        // replaces it.
        EXPECT_EQ(fixture.picker.text(), QStringLiteral("Цвет"));
        QSignalSpy changed(&fixture.picker, &QtColorPicker::colorChanged);
        fixture.picker.setCurrentColor(c.color);
        EXPECT_EQ(fixture.picker.currentColor(), c.color);
        EXPECT_EQ(fixture.picker.text(), c.text);
        // The swatch must hold at least 14 * 14 = 196 pixels of the exact colour.
        EXPECT_GE(PixelsOf(fixture.picker, c.color), kSwatchInside);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).value<QColor>(), c.color);
        // Setting an equal colour must not emit, so the count stays at 1.
        fixture.picker.setCurrentColor(c.color);
        EXPECT_EQ(changed.count(), 1) << "the same colour again changes nothing";
    }
}

// The current colour listed afterwards takes its name, as a form fills the
// picker: colour first, then the list.
TEST(QtColorPickerTest, AColourListedAfterBeingSetTakesItsName)
{
    QtColorPicker picker;
    picker.setCurrentColor(kLeaf);
    // With nothing listed the text falls back to the hex name, here #01c803.
    EXPECT_EQ(picker.text(), kLeaf.name());
    picker.insertColor(kSea, QStringLiteral("Море"));
    // The first listing of the current colour gives the name, even a blank one; the second listing
    // of the same colour below must not replace it.
    picker.insertColor(kLeaf, QStringLiteral(" "));
    picker.insertColor(kLeaf, QStringLiteral("Лист"));
    EXPECT_EQ(picker.text(), QStringLiteral(" "));
}

TEST(QtColorPickerTest, TheGridOffersEveryColourAndEmitsTheChosenOne)
{
    PickerFixture fixture;
    fixture.picker.setCurrentColor(kLeaf);
    QSignalSpy changed(&fixture.picker, &QtColorPicker::colorChanged);
    QTest::mouseClick(&fixture.picker, Qt::LeftButton);
    QFrame* popup = fixture.picker.Popup();
    // Stops here on null, since the lines below dereference the popup.
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    const std::vector<QToolButton*> swatches = Swatches(*popup);
    ASSERT_EQ(swatches.size(), 3u);
    EXPECT_EQ(FreeChoice(*popup), nullptr) << "the colour dialog is off";

    const QColor listed[] = {kRust, kLeaf, kSea};
    const QString names[] = {QStringLiteral("Ржавчина"), QStringLiteral("Лист"), QStringLiteral("Море")};
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        EXPECT_EQ(swatches[i]->toolTip(), names[i]);
        EXPECT_GE(PixelsOf(*swatches[i], listed[i]), kSwatchInside) << i;
    }

    // Index 2 is sea, the last in the list.
    QTest::mouseClick(swatches[2], Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QColor>(), kSea);
    EXPECT_EQ(fixture.picker.text(), QStringLiteral("Море"));
    // The popup may be destroyed or merely hidden after a choice; either counts as closed.
    EXPECT_TRUE(fixture.picker.Popup() == nullptr || !fixture.picker.Popup()->isVisible());
    EXPECT_GE(PixelsOf(fixture.picker, kSea), kSwatchInside);
}

TEST(QtColorPickerTest, TheFreeChoiceAsksTheColourDialog)
{
    const struct
    {
        const char* name;
        std::optional<QColor> answer;
        int changes;
        QColor after;
    } kCases[] = {
        {"chosen", QColor(17, 34, 51), 1, QColor(17, 34, 51)},
        {"cancelled", std::nullopt, 0, kLeaf},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PickerFixture fixture;
        fixture.picker.setColorDialogEnabled(true);
        // Set before the spy exists, so that changes counts only what the dialog brings about.
        fixture.picker.setCurrentColor(kLeaf);
        fixture.picker.dialogAnswer = c.answer;
        QSignalSpy changed(&fixture.picker, &QtColorPicker::colorChanged);
        QTest::mouseClick(&fixture.picker, Qt::LeftButton);
        ASSERT_NE(fixture.picker.Popup(), nullptr);
        QToolButton* free = FreeChoice(*fixture.picker.Popup());
        ASSERT_NE(free, nullptr);
        QTest::mouseClick(free, Qt::LeftButton);
        // The dialog is asked once in both cases; on cancel the invalid answer leaves kLeaf in
        // place and emits nothing.
        EXPECT_EQ(fixture.picker.dialogRuns, 1);
        EXPECT_EQ(changed.count(), c.changes);
        EXPECT_EQ(fixture.picker.currentColor(), c.after);
    }
}
