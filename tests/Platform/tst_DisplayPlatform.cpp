/*
 * Table-driven test of DisplayPlatform::choose, which takes a requested Qt platform name, an X11
 * display value and a Wayland display value and returns a Choice. The rows show Wayland chosen
 * only when a Wayland display is the only display and no platform is requested, NoDisplay when all
 * three are empty, and QtDefault in every other case.
 */
#include "Platform/DisplayPlatform.h"

#include <QtTest>

using Platform::DisplayPlatform;

// Needed so Choice can be a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(DisplayPlatform::Choice)

class TestDisplayPlatform : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QByteArray>("qpaPlatform");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<DisplayPlatform::Choice>("expected");

        using Choice = DisplayPlatform::Choice;
        QTest::addRow("X11 only") << QByteArray() << QByteArray(":0") << QByteArray()
                                  << Choice::QtDefault;
        // Xwayland beside Wayland: Qt's own rules (XDG_SESSION_TYPE, GNOME) still decide.
        QTest::addRow("X11 and Wayland")
            << QByteArray() << QByteArray(":0") << QByteArray("wayland-0") << Choice::QtDefault;
        QTest::addRow("Wayland only")
            << QByteArray() << QByteArray() << QByteArray("wayland-0") << Choice::Wayland;
        // An absolute socket path counts as a Wayland display just like a bare socket name.
        QTest::addRow("Wayland socket by path")
            << QByteArray() << QByteArray() << QByteArray("/run/user/1000/wayland-1")
            << Choice::Wayland;
        QTest::addRow("no display")
            << QByteArray() << QByteArray() << QByteArray() << Choice::NoDisplay;
        // Any non-empty platform request wins over the display values, even when none is set.
        QTest::addRow("explicit platform without display")
            << QByteArray("offscreen") << QByteArray() << QByteArray() << Choice::QtDefault;
        QTest::addRow("explicit X11 under Wayland")
            << QByteArray("xcb") << QByteArray() << QByteArray("wayland-0") << Choice::QtDefault;
        QTest::addRow("explicit Wayland beside X11")
            << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-0")
            << Choice::QtDefault;
    }

    void choice()
    {
        QFETCH(QByteArray, qpaPlatform);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(DisplayPlatform::Choice, expected);

        // The three values are passed in directly, so the result does not depend on the
        // environment the test runs in.
        QCOMPARE(DisplayPlatform::choose(qpaPlatform, display, waylandDisplay), expected);
    }
};

QTEST_GUILESS_MAIN(TestDisplayPlatform)
#include "tst_DisplayPlatform.moc"
