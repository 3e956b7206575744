#include "app/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>

namespace {

// The tool tip's lines leave the rest of the screen's width to its frame, so
// the many servers of a large site take few lines and stay on the screen.
constexpr int kToolTipWidthPercent = 90;
constexpr int kPercent = 100;

// Lines no wider than width, broken at spaces only, so host names and paths
// stay whole; a longer word has a line of its own.
QString WrappedText(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.append(line);
            line = word;
        } else {
            line = longer;
        }
    }
    lines.append(line);
    return lines.join(QLatin1Char('\n'));
}

// Wrapped here: a plain tool tip is as wide as its longest line, and a rich
// one chooses its own width, which may not fit a small screen.
QString ToolTipOf(const QString& text, const QScreen* screen)
{
    if (text.isEmpty())
        return {};
    // Without any screen the tip cannot be shown; it keeps the text unwrapped.
    const int width = screen ? screen->availableGeometry().width() * kToolTipWidthPercent / kPercent : 0;
    const QString lines = width > 0 ? WrappedText(text, QFontMetrics(QToolTip::font()), width) : text;
    return Qt::convertFromPlainText(lines, Qt::WhiteSpacePre);
}

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetFullText(const QString& text)
{
    fullText_ = text;
    // The primary screen for a label not shown yet; none at all while the
    // system has no screen.
    setToolTip(ToolTipOf(text, screen()));
    Elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Its height only: the width is whatever the layout has left.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Elide();
}

void ElidedLabel::Elide()
{
    const int room = contentsRect().width() - 2 * margin();
    setText(fontMetrics().elidedText(fullText_, Qt::ElideRight, room));
}
