#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <vector>

// A push button that offers a grid of named colours in a pop-up and, when
// enabled, a free choice in the colour dialog ("..."). The button shows the
// current colour as a swatch beside its listed name; a colour that is not
// listed shows as its #rrggbb name. GUI thread only.
class QtColorPicker : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool colorDialogEnabled READ colorDialogEnabled WRITE setColorDialogEnabled)

public:
    explicit QtColorPicker(QWidget* parent = nullptr);
    ~QtColorPicker() override;

    // Emits colorChanged when the colour differs from the current one.
    void setCurrentColor(const QColor& color);
    QColor currentColor() const;
    // At index, or appended when index is -1 or past the end.
    void insertColor(const QColor& color, const QString& name, int index = -1);
    void setColorDialogEnabled(bool enabled);
    bool colorDialogEnabled() const;

    // The open grid, or null.
    QFrame* Popup() const;

signals:
    void colorChanged(const QColor& color);

protected:
    // The colour dialog's choice, invalid when it was cancelled; a seam so
    // tests answer it without a nested event loop.
    virtual QColor AskColor(const QColor& initial);

private:
    struct Entry
    {
        QColor color;
        QString name;
    };

    void ShowPopup();
    void ChooseListed(int index);
    void ChooseFree();
    void SetCurrent(const QColor& color, int listed);
    void RefreshFace();
    int FirstListed(const QColor& color) const;

    std::vector<Entry> entries_;
    QColor current_;
    // The list entry whose name the button shows, or -1.
    int currentListed_ = -1;
    bool colorDialogEnabled_ = false;
    QPointer<QFrame> popup_;
};
