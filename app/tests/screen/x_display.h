#pragma once

#include "app/tests/screen/child_process.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A private X server (Xvfb, started by private_display) for a screenshot
// test, and what a person does on it: find a window by its title, click,
// grab the screen. Clicks go through xdotool (XTEST, as real input), grabs
// through ImageMagick's import. Several monitors side by side are the screens
// of an Xephyr with Xinerama, shown on a private Xvfb of its own.
class XDisplay
{
public:
    struct Window
    {
        QString Title;
        QRect Geometry;
    };

    // The tools the display needs, missing from PATH; empty when all are there.
    static QStringList MissingTools(int monitors = 1);

    // Monitors of width x height each, left to right, the first the primary.
    XDisplay(int width, int height, int monitors = 1);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // ":N", or empty when the server did not start. The number is ours
    // alone: we hold its lock file and the server accepts connections on it.
    const QString& Name() const { return name_; }
    // The environment of a program shown on this display.
    QProcessEnvironment Environment() const;

    // The first mapped window whose title matches the regular expression.
    std::optional<Window> FindWindow(const QString& titlePattern) const;
    // The place of a window by its id, as xdotool gives it; empty when it
    // has none.
    QRect WindowGeometry(const QString& id) const;
    void Click(QPoint point) const;
    // The pointer comes to rest there, as a hand hovering over a widget.
    void MoveTo(QPoint point) const;
    // A key by its X name ("Escape").
    void PressKey(const QString& key) const;
    // Gives the first window whose title matches a new size, as a window
    // manager does when it maximises a window.
    void ResizeWindow(const QString& titlePattern, QSize size) const;
    // Moves the pointer where it covers nothing of the program's.
    void ParkPointer() const;
    QImage Grab() const;
    // The grab as ImageMagick encoded it; Picture decodes it as Grab does.
    QByteArray GrabPng() const;
    static QImage Picture(const QByteArray& png);
    // Part of the screen, read straight from the server: a round trip where
    // a grab starts a program, so that grabs taken in a row under load come
    // fractions of a second apart. Null when the display is not 24-bit.
    QImage GrabArea(const QRect& area) const;
    // An X tool run on this display: its output, empty when it failed.
    QByteArray Tool(const QString& program, const QStringList& arguments) const;

private:
    void StopServer();
    QByteArray Run(const QString& program, const QStringList& arguments) const;

    // The display an Xephyr is shown on.
    std::unique_ptr<XDisplay> host_;
    ChildProcess server_;
    QString name_;
    QSize size_;
};
