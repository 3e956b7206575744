/*
 * Measures with the widgets' own font metrics and style whether the texts of a form are drawn
 * whole, and turns the result into test expectations. ForEachFontSize sets the application font
 * and hands the scale to a test's body, which can pass it with a form to ExpectTextsWhole. That
 * scales the form's own font, shows the form and lets CutTexts compare the width of each text with
 * its room. The application font is shared by the whole process, so it is put back after each run.
 */
#include "tests/support/form_text_fit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <gtest/gtest.h>

namespace form_text_fit {

namespace {

const QSize kSmallScreen(1024, 768);
// A window manager's title bar and frame around a dialog.
constexpr int kTitleBarHeight = 36;
constexpr int kFrameWidth = 4;
// Debian's default: Qt's generic theme takes the system's sans serif font,
// DejaVu Sans, at 9 points when no desktop says otherwise.
const char* const kFontFamily = "DejaVu Sans";
constexpr double kDefaultPointSize = 9.0;
constexpr double kLargerFont = 1.25;

// The doubled "&&" is parked as \x01 first, or the removal of single marks would take it too:
// "Save && &Quit" becomes "Save & Quit".
QString Shown(QString text)
{
    // A single "&" marks a mnemonic and is not drawn.
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

int Advance(const QWidget& widget, const QString& text)
{
    return widget.fontMetrics().horizontalAdvance(Shown(text));
}

// The room the style leaves for a button's text; -1 for no text to check.
int ButtonTextRoom(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&button) != nullptr)
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(&button) != nullptr)
        contents = QStyle::SE_RadioButtonContents;
    else if (qobject_cast<const QPushButton*>(&button) == nullptr)
        return -1;
    int room = button.style()->subElementRect(contents, &option, &button).width();
    // The icon shares the contents rectangle with the text, so its width is taken off the room.
    if (!button.icon().isNull())
        room -= button.iconSize().width();
    return room;
}

bool GroupTitleFits(const QGroupBox& group)
{
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = group.alignment();
    if (group.isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    // QRect::right() is left + width - 1, hence the + 1 below: in a group 200 pixels wide, a title
    // that starts at 10 may take 190.
    const QRect label = group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
    // The style draws the title from the label's left edge, unclipped.
    return label.left() + Advance(group, group.title()) <= group.rect().right() + 1;
}

// A text shows whole only when its widget lies inside the form.
bool InsideForm(const QWidget& widget, const QWidget& form)
{
    const QRect place(widget.mapTo(&form, QPoint(0, 0)), widget.size());
    return form.rect().contains(place);
}

} // namespace

QStringList CutTexts(const QWidget& form)
{
    QStringList cut;
    for (const QWidget* widget : form.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&form))
            continue;
        QString text;
        bool fits = true;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            text = label->text();
            // A word-wrapped label passes the width test, as it can break its lines, but it must
            // still lie inside the form.
            fits = label->wordWrap() || Advance(*label, text) + 2 * label->margin() <= label->contentsRect().width();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            const int room = ButtonTextRoom(*button);
            if (room < 0)
                continue;
            text = button->text();
            fits = Advance(*button, text) <= room;
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            text = group->title();
            fits = text.isEmpty() || GroupTitleFits(*group);
        } else {
            continue;
        }
        if (text.isEmpty())
            continue;
        if (!fits || !InsideForm(*widget, form))
            cut << widget->objectName() + QStringLiteral(": ") + text;
    }
    return cut;
}

// The largest inner size that passes is 1016 x 728: 1016 + 2 * 4 = 1024 and 728 + 36 + 4 = 768.
bool FitsSmallScreen(const QSize& size)
{
    return size.width() + 2 * kFrameWidth <= kSmallScreen.width()
           && size.height() + kTitleBarHeight + kFrameWidth <= kSmallScreen.height();
}

void ForEachFontSize(const std::function<void(double scale)>& body)
{
    const QFont before = QApplication::font();
    for (const double scale : {1.0, kLargerFont}) {
        SCOPED_TRACE("font scale " + std::to_string(scale));
        QFont font(QString::fromLatin1(kFontFamily));
        font.setPointSizeF(kDefaultPointSize * scale);
        // Qt quietly substitutes another font for a missing one, and its widths would prove
        // nothing. A failed assertion returns here, before the application font is changed.
        ASSERT_EQ(QFontInfo(font).family(), QString::fromLatin1(kFontFamily)) << "fonts-dejavu-core is missing";
        QApplication::setFont(font);
        body(scale);
        QApplication::setFont(before);
    }
}

// A form without a font of its own follows the application font, which ForEachFontSize has already
// scaled. The size is multiplied in place, so a second call on the same form compounds: at 1.25,
// 10 points become 12.5, then 15.625.
void ScaleOwnFont(QWidget* form, double scale)
{
    if (!form->testAttribute(Qt::WA_SetFont))
        return;
    QFont font = form->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    form->setFont(font);
}

void ExpectTextsWhole(QWidget* form, double scale)
{
    // The font is scaled before the form is shown, so that its first layout is already made for
    // the larger text.
    ScaleOwnFont(form, scale);
    form->show();
    const QStringList cut = CutTexts(*form);
    EXPECT_TRUE(cut.isEmpty()) << form->objectName().toStdString() << ": "
                               << cut.join(QStringLiteral("; ")).toStdString();
}

} // namespace form_text_fit
