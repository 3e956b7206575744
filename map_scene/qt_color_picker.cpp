/*
 * Keeps a list of named colours and one current colour, and shows the latter on the button's face.
 * A click builds a fresh pop-up grid from the list; a choice there, a choice in the colour dialog
 * and setCurrentColor all end in SetCurrent, which updates the state and the face and then signals
 * a real change. currentListed_ is an index into entries_, so insertions have to keep it in step.
 */
#include "map_scene/qt_color_picker.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSwatchSide = 16;
const QColor kSwatchFrame(96, 96, 96);
const char* const kFreeChoiceText = "...";
constexpr int kPopupMargin = 2;
constexpr int kPopupSpacing = 1;

QPixmap Swatch(const QColor& color)
{
    QPixmap swatch(kSwatchSide, kSwatchSide);
    swatch.fill(color);
    QPainter painter(&swatch);
    painter.setPen(kSwatchFrame);
    // The one-pixel outline reaches one pixel past the given width and height, so side minus 1
    // keeps it inside the swatch.
    painter.drawRect(0, 0, kSwatchSide - 1, kSwatchSide - 1);
    return swatch;
}

// As square as the entries allow.
int ColumnsFor(std::size_t entries)
{
    // 15 entries have a root of about 3.87 and get 4 columns. An empty list gets 1, since
    // ShowPopup divides by the result.
    return std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(entries)))));
}

} // namespace

QtColorPicker::QtColorPicker(QWidget* parent) : QPushButton(parent)
{
    setIconSize(QSize(kSwatchSide, kSwatchSide));
    connect(this, &QPushButton::clicked, this, &QtColorPicker::ShowPopup);
}

QtColorPicker::~QtColorPicker() = default;

void QtColorPicker::setCurrentColor(const QColor& color)
{
    SetCurrent(color, FirstListed(color));
}

QColor QtColorPicker::currentColor() const
{
    return current_;
}

void QtColorPicker::insertColor(const QColor& color, const QString& name, int index)
{
    const int count = static_cast<int>(entries_.size());
    if (index < 0 || index > count)
        index = count;
    entries_.insert(entries_.begin() + index, Entry {color, name});
    // An insertion at or before the named entry pushes it back: with entry 2 named, inserting at 1
    // makes it 3. Otherwise a current colour that had no name takes the new entry's.
    if (currentListed_ >= index)
        ++currentListed_;
    else if (currentListed_ < 0 && current_.isValid() && color == current_)
        currentListed_ = index;
    RefreshFace();
}

void QtColorPicker::setColorDialogEnabled(bool enabled)
{
    colorDialogEnabled_ = enabled;
}

bool QtColorPicker::colorDialogEnabled() const
{
    return colorDialogEnabled_;
}

QFrame* QtColorPicker::Popup() const
{
    return popup_;
}

QColor QtColorPicker::AskColor(const QColor& initial)
{
    return QColorDialog::getColor(initial, this);
}

void QtColorPicker::ShowPopup()
{
    // Deleting a null pointer does nothing, and the QPointer clears itself when the frame is
    // deleted on close.
    delete popup_;
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setAttribute(Qt::WA_DeleteOnClose);
    popup_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* grid = new QGridLayout(popup_);
    grid->setContentsMargins(kPopupMargin, kPopupMargin, kPopupMargin, kPopupMargin);
    grid->setSpacing(kPopupSpacing);
    const int columns = ColumnsFor(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        auto* swatch = new QToolButton(popup_);
        swatch->setAutoRaise(true);
        swatch->setIconSize(QSize(kSwatchSide, kSwatchSide));
        swatch->setIcon(Swatch(entries_[i].color));
        swatch->setToolTip(entries_[i].name);
        const int index = static_cast<int>(i);
        connect(swatch, &QToolButton::clicked, this, [this, index] { ChooseListed(index); });
        grid->addWidget(swatch, index / columns, index % columns);
    }
    if (colorDialogEnabled_) {
        auto* free = new QToolButton(popup_);
        free->setText(QString::fromLatin1(kFreeChoiceText));
        connect(free, &QToolButton::clicked, this, &QtColorPicker::ChooseFree);
        // Rows rounded up, which is the first free row: 15 entries in 4 columns fill rows 0 to 3,
        // so the button spans row 4.
        const int rows = (static_cast<int>(entries_.size()) + columns - 1) / columns;
        grid->addWidget(free, rows, 0, 1, columns);
    }
    popup_->adjustSize();
    popup_->move(mapToGlobal(rect().bottomLeft()));
    popup_->show();
}

void QtColorPicker::ChooseListed(int index)
{
    // Delete-on-close defers the deletion to the event loop, so the clicked swatch outlives its
    // own signal.
    if (popup_ != nullptr)
        popup_->close();
    // Passes the chosen index instead of searching, so of two entries with equal colours the
    // button shows the name picked.
    SetCurrent(entries_[static_cast<std::size_t>(index)].color, index);
}

void QtColorPicker::ChooseFree()
{
    if (popup_ != nullptr)
        popup_->close();
    const QColor chosen = AskColor(current_);
    // A cancelled dialog leaves the current colour and its name alone.
    if (chosen.isValid())
        setCurrentColor(chosen);
}

void QtColorPicker::SetCurrent(const QColor& color, int listed)
{
    const bool changed = color != current_;
    current_ = color;
    currentListed_ = listed;
    RefreshFace();
    // Sent last, so receivers already see the new colour; a change of name alone sends nothing.
    if (changed)
        emit colorChanged(current_);
}

void QtColorPicker::RefreshFace()
{
    if (!current_.isValid())
        return;
    setIcon(Swatch(current_));
    setText(currentListed_ >= 0 ? entries_[static_cast<std::size_t>(currentListed_)].name : current_.name());
}

// With duplicates the lowest index wins.
int QtColorPicker::FirstListed(const QColor& color) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].color == color)
            return static_cast<int>(i);
    return -1;
}
