#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

// One start of the real program, from its launch to the close of its window, and its window as
// the desktop shows it. Positions and areas are in the window's client area.
class Program
{
public:
    // The program built here, or another copy of it (an installed one, say), with the given
    // command line.
    explicit Program(const QProcessEnvironment &environment,
        const QString &binary = QStringLiteral(TAMARUNE_BINARY), const QStringList &arguments = {});
    // Asks a program that is still running to end, so that it gives up its claim on the user.
    ~Program();

    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    QProcess &process() { return child; }
    // The program's output so far, for failure messages.
    QByteArray output() { return child.readAll().right(4000); }

    // Waits for the window to be shown, then gives it the focus.
    bool waitForWindow();
    bool isRunning() const;
    QString windowId() const { return window; }
    bool activate();

    // The client area on the screen, as xwininfo tells it: the frame is the window manager's.
    QRect geometry() const;
    // Mapped and not minimised.
    bool isViewable() const;
    // Left, right, top, bottom.
    QList<int> frameExtents() const;

    // The whole window, or a part of it, as it is on the screen: the window's contents are drawn
    // by OpenGL.
    QImage grab(const QRect &area = QRect()) const;
    // The part once it has stopped changing: lists fade, popups unfold.
    QImage stillGrab(const QRect &area) const;
    // The part once it has changed from what it was and come to rest; a null image when it did
    // not change.
    QImage changedGrab(const QRect &area, const QImage &before) const;

    bool click(QPoint at);
    // Waits for the offer to install an update, which comes within one turn of the window's
    // idle poll and dims the window, and clicks its "Upgrade".
    bool clickUpgradeOnTheOffer();
    bool type(const QString &text);
    bool key(const QString &name);

    // Closes the window as the window manager's close action does. The exit code, or -1 when the
    // program did not end by itself.
    int close();

private:
    QProcess child;
    QString window;
};
