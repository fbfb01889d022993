// Where the main window opens, on the 1280 x 1024 screen of the test's X server: a stored
// geometry that fits is taken as it is, anything else is brought back onto the screen.
#include "ManualClock.h"
#include "Models/SettingsModel.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QtTest>

using Models::SettingsModel;

namespace {
// The window's own limits.
constexpr int minimumWidth = 400;
constexpr int minimumHeight = 420;
constexpr int maximumWidth = 500;
constexpr int maximumHeight = 520;
} // namespace

class TestWindowGeometry : public QObject
{
    Q_OBJECT

private slots:
    // Every expected rectangle below is worked out for one 1280 x 1024 available area, so the test
    // stops here if the screen differs rather than failing each row with misleading numbers.
    void initTestCase()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen != nullptr);
        QCOMPARE(QGuiApplication::screens().size(), 1);
        QCOMPARE(screen->availableGeometry(), QRect(0, 0, 1280, 1024));
    }

    void restoredGeometry_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QRect>("expected");

        // Stores the four keys as doubles so that rows can hold values that do not fit in an int.
        const auto geometry = [](double x, double y, double width, double height) {
            return QJsonObject { { "appWindowX", x }, { "appWindowY", y },
                { "appWindowWidth", width }, { "appWindowHeight", height } };
        };
        // Centred: (1280 - width) / 2, (1024 - height) / 2.
        QTest::addRow("nothing stored") << QJsonObject() << QRect(440, 302, 400, 420);
        QTest::addRow("fits") << geometry(100, 50, 450, 480) << QRect(100, 50, 450, 480);
        // 779 + 500 = 1279 and 503 + 520 = 1023 both stay inside 1280 x 1024, so the largest
        // allowed size is kept where it is.
        QTest::addRow("largest that fits at the far corner")
            << geometry(779, 503, 500, 520) << QRect(779, 503, 500, 520);
        // The oversized width and height are clamped to the window's maximum of 500 x 520, and the
        // position is kept because that size still fits at (100, 50).
        QTest::addRow("size far larger than the screen")
            << geometry(100, 50, 1e9, 1e9) << QRect(100, 50, 500, 520);
        // Values outside int are not clamped to the maximum: the size falls back to the 400 x 420
        // minimum.
        QTest::addRow("size beyond int")
            << geometry(100, 50, 1e12, -1e12) << QRect(100, 50, 400, 420);
        QTest::addRow("size below the minimum")
            << geometry(100, 50, 10, -5) << QRect(100, 50, 400, 420);
        // An off-screen position is not pulled to the nearest edge: the window is centred at (440,
        // 302).
        QTest::addRow("far right and below")
            << geometry(1e9, 1e9, 400, 420) << QRect(440, 302, 400, 420);
        QTest::addRow("far left and above")
            << geometry(-1e9, -1e9, 400, 420) << QRect(440, 302, 400, 420);
        // Only the axis that overflows is moved: x is centred to 440 while y stays at 50.
        QTest::addRow("would reach past the right edge")
            << geometry(880, 50, 400, 420) << QRect(440, 50, 400, 420);
        // The size is fitted first; the position must then fit the fitted size.
        QTest::addRow("huge size at a position that only a small window fits")
            << geometry(900, 600, 1e9, 1e9) << QRect(390, 252, 500, 520);
        // Keys holding strings or booleans count as missing, so the result is the same as storing
        // nothing.
        QTest::addRow("not numbers")
            << QJsonObject { { "appWindowX", "10" }, { "appWindowWidth", true } }
            << QRect(440, 302, 400, 420);
    }

    void restoredGeometry()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QRect, expected);

        // A fresh environment for each row keeps one row's settings.json from being read by the
        // next.
        TestEnvironment test;
        QVERIFY(
            test.writeFile(QStringLiteral("states/settings.json"), QJsonDocument(stored).toJson()));
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        // The stored file is written before load(), because restoredGeometry only sees what load()
        // has read.
        settings.load();
        // The 400 x 420 passed first is the size the "nothing stored" row expects to see centred.
        QCOMPARE(settings.restoredGeometry(
                     400, 420, minimumWidth, minimumHeight, maximumWidth, maximumHeight),
            expected);
    }
};

QTEST_MAIN(TestWindowGeometry)
#include "tst_WindowGeometry.moc"
