#include "ManualClock.h"
#include "MessageRecorder.h"
#include "Resources.h"
#include "Services/TrayNotificationService.h"

#include <QImage>
#include <QMetaMethod>
#include <QSystemTrayIcon>
#include <QtTest>

#include <limits>

using Services::INotificationService;
using Services::TrayNotificationService;

namespace {

constexpr int progressIconCount = 13;
constexpr int fullIndex = 0;
constexpr int idleIndex = 5;
constexpr int emptyIndex = 12;

QString progressIconPath(const QString &folder, int index)
{
    return QStringLiteral(":/assets/progress/%1/progress%2.svg").arg(folder).arg(index);
}

QVector<QIcon> progressIcons(int count = progressIconCount)
{
    QVector<QIcon> icons;
    for (int index = 0; index < count; ++index) {
        icons.append(QIcon(progressIconPath(QStringLiteral("win"), index)));
    }
    return icons;
}

// The pie is the white part of an icon; its dark face and rim stay the same in every icon.
bool isWhite(QRgb pixel)
{
    return qAlpha(pixel) > 200 && qGray(pixel) > 200;
}

int whitePixels(const QImage &image)
{
    int total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            total += isWhite(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return total;
}

// Comes first among the bases, so the clock exists before the service asks it for timers.
struct WithClock
{
    ManualClock clock;
};

// Stands in for the desktop half: counts the window requests and every real icon change.
class CountingService : public WithClock, public TrayNotificationService
{
public:
    using TrayNotificationService::doSetTrayIconProgress;
    using TrayNotificationService::lastIconIndex;
    using TrayNotificationService::trayIcon;

    explicit CountingService(int iconCount = progressIconCount)
        : TrayNotificationService(clock)
        , icons(progressIcons(iconCount))
    {
        setTrayIcons(QVector<QIcon>(icons));
    }

    void flashWindow() override { ++flashes; }
    void raiseWindow() override { ++raises; }

    // The tray shows icons[index] itself, not merely an index the service remembers.
    bool shows(int index) const
    {
        return trayIcon()->icon().cacheKey() == icons.at(index).cacheKey();
    }

    QVector<QIcon> icons;
    QVector<int> applied;
    int flashes = 0;
    int raises = 0;

protected:
    void trayIconIndexApplied(int index) override { applied.append(index); }
};

} // namespace

class TestTrayNotificationService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTamaruneResources(); }

    void metaObjectOffersTheInterfaceAndTheSlots()
    {
        CountingService service;
        // The composition root finds the service by the interface's name.
        QCOMPARE(static_cast<INotificationService *>(service.qt_metacast("INotificationService")),
            static_cast<INotificationService *>(&service));
        QCOMPARE(qobject_cast<INotificationService *>(&service),
            static_cast<INotificationService *>(&service));

        const QMetaObject &meta = TrayNotificationService::staticMetaObject;
        QStringList methods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const bool signal = meta.method(i).methodType() == QMetaMethod::Signal;
            QVERIFY(signal || meta.method(i).methodType() == QMetaMethod::Slot);
            methods.append((signal ? QStringLiteral("signal ") : QString())
                + QString::fromLatin1(meta.method(i).methodSignature()));
        }
        QCOMPARE(methods,
            QStringList({ "signal breakRequested()", "onMessageClicked()",
                "onTrayIconActivated(QSystemTrayIcon::ActivationReason)", "onIntervalEnded()" }));
        QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    }

    void iconIndexFollowsTheProgress_data()
    {
        QTest::addColumn<int>("iconCount");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("index");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addRow("past 100") << 13 << 150.0 << 0;
        QTest::addRow("100") << 13 << 100.0 << 0;
        QTest::addRow("just above 98") << 13 << 98.01 << 0;
        QTest::addRow("exactly 98") << 13 << 98.0 << 1;
        QTest::addRow("just below 98") << 13 << 97.99 << 1;
        // The first inner bucket ends where 11 * (left + 0.5) reaches 100, at left = 8.59.
        QTest::addRow("last of the first inner bucket") << 13 << 91.5 << 1;
        QTest::addRow("first of the second inner bucket") << 13 << 91.3 << 2;
        QTest::addRow("idle") << 13 << 60.0 << idleIndex;
        QTest::addRow("just above 2") << 13 << 2.01 << 11;
        QTest::addRow("exactly 2") << 13 << 2.0 << emptyIndex;
        QTest::addRow("0") << 13 << 0.0 << emptyIndex;
        QTest::addRow("negative") << 13 << -5.0 << emptyIndex;
        QTest::addRow("NaN") << 13 << nan << emptyIndex;
        QTest::addRow("one icon, middle falls back to it") << 1 << 50.0 << 0;
        QTest::addRow("two icons, middle is the last") << 2 << 50.0 << 1;
    }

    void iconIndexFollowsTheProgress()
    {
        QFETCH(int, iconCount);
        QFETCH(double, progress);
        QFETCH(int, index);

        CountingService service(iconCount);
        service.doSetTrayIconProgress(progress);

        QCOMPARE(service.lastIconIndex(), index);
        QVERIFY(service.shows(index));
    }

    void iconIsSetOncePerIndex()
    {
        CountingService service;
        service.startInterval(true);
        QCOMPARE(service.applied, QVector<int>({ fullIndex }));

        for (double progress : { 99.5, 99.0, 98.5 }) {
            service.setProgress(progress);
        }
        QCOMPARE(service.applied, QVector<int>({ fullIndex }));

        for (double progress : { 97.0, 95.0, 91.5, 91.3, 90.0 }) {
            service.setProgress(progress);
        }
        QCOMPARE(service.applied, QVector<int>({ fullIndex, 1, 2 }));
        QVERIFY(service.shows(2));

        // A new interval repaints even when its first icon is the one already shown.
        service.startInterval(true);
        service.startInterval(true);
        QCOMPARE(service.applied, QVector<int>({ fullIndex, 1, 2, fullIndex, fullIndex }));
    }

    void disabledIntervalLeavesTheIconAlone()
    {
        CountingService service;
        service.startInterval(true);
        service.setProgress(30.0);
        const int shown = service.lastIconIndex();
        QVERIFY(shown != fullIndex && shown != idleIndex);

        service.startInterval(false);
        for (double progress : { 99.0, 60.0, 10.0, 0.0 }) {
            service.setProgress(progress);
        }
        QVERIFY(service.shows(shown));
        QCOMPARE(service.applied.size(), 2);

        // With nothing to keep on show, the idle disc returns at once.
        service.endInterval();
        QVERIFY(service.shows(idleIndex));
    }

    // The finished disc stays fifteen seconds, long enough for a glance at the tray.
    void endedIntervalKeepsItsIconUntilTheRestore()
    {
        CountingService service;
        service.startInterval(true);
        service.setProgress(0.0);

        service.endInterval();
        QVERIFY(service.shows(emptyIndex));
        service.clock.advance(14999);
        QVERIFY(service.shows(emptyIndex));
        service.clock.advance(1);
        QVERIFY(service.shows(idleIndex));
        QCOMPARE(service.applied.last(), idleIndex);
    }

    void newIntervalDoesNotCancelAPendingRestore()
    {
        CountingService service;
        service.startInterval(true);
        service.setProgress(0.0);
        service.endInterval();
        service.clock.advance(5000);

        service.startInterval(true);
        QVERIFY(service.shows(fullIndex));
        service.clock.advance(10000);
        QVERIFY(service.shows(idleIndex));

        // The interval itself still runs and takes the icon back with its next tick.
        service.setProgress(50.0);
        QCOMPARE(service.lastIconIndex(), 6);
    }

    void resetReturnsToIdleAndStopsFollowing()
    {
        CountingService service;
        service.startInterval(true);
        service.setProgress(0.0);

        service.reset();
        QVERIFY(service.shows(idleIndex));
        service.setProgress(95.0);
        QVERIFY(service.shows(idleIndex));
    }

    void activationRaisesTheWindow_data()
    {
        // QSystemTrayIcon does not register its enum with the meta-type system.
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("raises");

        QTest::addRow("Unknown") << int(QSystemTrayIcon::Unknown) << 0;
        QTest::addRow("Context") << int(QSystemTrayIcon::Context) << 1;
        QTest::addRow("DoubleClick") << int(QSystemTrayIcon::DoubleClick) << 1;
        QTest::addRow("Trigger") << int(QSystemTrayIcon::Trigger) << 1;
        QTest::addRow("MiddleClick") << int(QSystemTrayIcon::MiddleClick) << 1;
    }

    void activationRaisesTheWindow()
    {
        QFETCH(int, reason);
        QFETCH(int, raises);

        CountingService service;
        emit service.trayIcon()->activated(static_cast<QSystemTrayIcon::ActivationReason>(reason));

        QCOMPARE(service.raises, raises);
        QCOMPARE(service.flashes, 0);
    }

    void clickedMessageRaisesTheWindow()
    {
        CountingService service;
        emit service.trayIcon()->messageClicked();
        QCOMPARE(service.raises, 1);
    }

    void emptyIconSetOnlyWarns()
    {
        CountingService service(0);
        MessageRecorder recorder;
        service.startInterval(true);
        service.setProgress(10.0);
        service.reset();

        QCOMPARE(recorder.count(QtWarningMsg, "Tray icons are empty"), 3);
        QVERIFY(service.trayIcon()->icon().isNull());
        QVERIFY(service.applied.isEmpty());
    }

    void resetShowsTheIdleIcon()
    {
        CountingService service(0);
        service.setTrayIcons(progressIcons());
        service.reset();
        QCOMPARE(service.lastIconIndex(), idleIndex);
    }

    void progressIconsRenderFromTheResources_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addRow("win") << QStringLiteral("win");
        QTest::addRow("osx") << QStringLiteral("osx");
    }

    void progressIconsRenderFromTheResources()
    {
        QFETCH(QString, folder);

        int previousFill = std::numeric_limits<int>::max();
        for (int index = 0; index < progressIconCount; ++index) {
            const QString path = progressIconPath(folder, index);
            QVERIFY2(QFile::exists(path), qPrintable(path));
            const QImage image = QIcon(path).pixmap(32, 32).toImage();
            QVERIFY2(!image.isNull(), qPrintable(path));
            const int fill = whitePixels(image);
            QVERIFY2(fill > 0, qPrintable(path));
            // The index logic relies on the order: each icon shows less of the disc than the last.
            QVERIFY2(fill < previousFill, qPrintable(path));
            previousFill = fill;

            const bool whiteCentre = isWhite(image.pixel(16, 16));
            if (index == fullIndex) {
                QVERIFY2(whiteCentre, qPrintable(path));
            } else if (index == emptyIndex) {
                QVERIFY2(!whiteCentre, qPrintable(path));
                QVERIFY2(fill < 32 * 32 / 4, qPrintable(path));
            }
        }
    }

    void messageIconIsTheProgramIcon()
    {
        const QImage icon(QStringLiteral(":/assets/icon.png"));
        QCOMPARE(icon.size(), QSize(512, 512));
    }
};

QTEST_MAIN(TestTrayNotificationService)
#include "tst_TrayNotificationService.moc"
