#pragma once

#include <QSize>
#include <QStringList>
#include <functional>

class QWidget;

// Whether a person can read a form whole, whatever the font: the checks of
// every test that shows a form.
namespace form_text_fit {

// The texts cut on a shown form: one line per visible label, push button,
// check box, radio button or group box title whose text does not fit the
// room the style gives it, or that lies outside the form.
QStringList CutTexts(const QWidget& form);

// Whether a window of this inner size, with its title bar, fits a
// 1024 x 768 screen.
bool FitsSmallScreen(const QSize& size);

// Runs body with DejaVu Sans as the application's font at Debian's default
// size and at 1.25 times that; body gets the scale, for forms that choose a font of
// their own (ScaleOwnFont). The former font comes back after each run.
void ForEachFontSize(const std::function<void(double scale)>& body);

// A form's own font, when it sets one, by the scale.
void ScaleOwnFont(QWidget* form, double scale);

// Scales the form's own font, shows the form and expects no text cut on it.
void ExpectTextsWhole(QWidget* form, double scale);

} // namespace form_text_fit
