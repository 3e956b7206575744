#pragma once

#include <QLabel>
#include <QString>

// One line of plain text that never asks its layout for the text's width:
// what does not fit ends in an ellipsis, and the whole text is the tool tip,
// which wraps at spaces only and so stays on the screen. text() is what is
// drawn. GUI thread.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void SetFullText(const QString& text);
    const QString& FullText() const { return fullText_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Elide();

    QString fullText_;
};
