#include "app/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QStringList>
#include <QToolTip>

namespace {

// The tool tip's lines leave the rest of the screen's width to its frame, so
// the many servers of a large site take few lines and stay on the screen.
constexpr int kToolTipWidthPercent = 90;
constexpr int kPercent = 100;

// A word wider than the line, cut where the width ends: a host name or path
// longer than the screen is wide.
QStringList CutToWidth(const QString& word, const QFontMetrics& metrics, int width)
{
    QStringList pieces;
    QString piece;
    for (int i = 0; i < word.size(); ++i) {
        // A surrogate pair is one character.
        const int length = word.at(i).isHighSurrogate() && i + 1 < word.size() ? 2 : 1;
        const QString character = word.mid(i, length);
        i += length - 1;
        if (!piece.isEmpty() && metrics.horizontalAdvance(piece + character) > width) {
            pieces.append(piece);
            piece.clear();
        }
        piece += character;
    }
    pieces.append(piece);
    return pieces;
}

// Lines no wider than width, broken at spaces only, so host names and paths
// stay whole where they fit; a longer word has lines of its own.
QStringList WrappedLines(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        if (!line.isEmpty())
            lines.append(line);
        line = word;
        if (metrics.horizontalAdvance(word) > width) {
            lines.append(CutToWidth(word, metrics, width));
            line.clear();
        }
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines.append(line);
    return lines;
}

// Wrapped here, and shown as preformatted rich text: Qt sizes a rich tip by
// its own guess, often far narrower than the screen, and breaks its lines
// after a hyphen even before a no-break space. A line that may not break
// keeps every server's "address - state" whole; a plain tip would take a
// text that starts like a tag for rich text.
QString ToolTipOf(const QString& text, const QScreen* screen)
{
    if (text.isEmpty())
        return {};
    // Without any screen the tip cannot be shown; it keeps the text unwrapped.
    const int width = screen ? screen->availableGeometry().width() * kToolTipWidthPercent / kPercent : 0;
    const QString lines
        = width > 0 ? WrappedLines(text, QFontMetrics(QToolTip::font()), width).join(QLatin1Char('\n')) : text;
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.toHtmlEscaped() + QStringLiteral("</p>");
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
