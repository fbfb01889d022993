#include "Resources.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtMath>

namespace {

double luminance(QColor colour)
{
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

// The WCAG contrast ratio: 1 for the same colour, 21 for black on white.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QImage onPanel(int index, QColor panel, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    QIcon(QStringLiteral(":/assets/progress/win/progress%1.svg").arg(index))
        .paint(&painter, image.rect());
    return image;
}

QColor at(const QImage &image, double x, double y)
{
    return image.pixelColor(qBound(0, qRound(x * image.width()), image.width() - 1),
        qBound(0, qRound(y * image.height()), image.height() - 1));
}

} // namespace

// The tray pie has to read on whatever panel the desktop draws: trayer's light default as well as
// the dark panels of most desktops.
class TrayIconsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTamaruneResources(); }

    void pieReadsOnPanel_data()
    {
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<int>("size");
        QTest::addRow("white, 22 px") << QColor(Qt::white) << 22;
        QTest::addRow("trayer's light grey, 22 px") << QColor(0xe6, 0xe6, 0xe6) << 22;
        QTest::addRow("light grey, 44 px (scale 2)") << QColor(0xd0, 0xd0, 0xd0) << 44;
        QTest::addRow("dark grey, 22 px") << QColor(0x30, 0x30, 0x30) << 22;
        QTest::addRow("black, 22 px") << QColor(Qt::black) << 22;
        QTest::addRow("blue-grey, 32 px") << QColor(0x3b, 0x4a, 0x5a) << 32;
    }

    void pieReadsOnPanel()
    {
        QFETCH(QColor, panel);
        QFETCH(int, size);

        // The outline stands out from the panel all the way round, whether the pie is full,
        // half or empty.
        for (int index : { 0, 6, 12 }) {
            const QImage image = onPanel(index, panel, size);
            for (int step = 0; step < 72; ++step) {
                const double angle = qDegreesToRadians(step * 5.0);
                double best = 1;
                for (double radius = 0.30; radius <= 0.50; radius += 0.5 / size) {
                    const QColor pixel
                        = at(image, 0.5 + radius * std::sin(angle), 0.5 - radius * std::cos(angle));
                    best = qMax(best, contrast(pixel, panel));
                }
                QVERIFY2(best >= 3.0,
                    qPrintable(QStringLiteral("icon %1 fades into the panel at %2 degrees (%3:1)")
                                   .arg(index)
                                   .arg(step * 5)
                                   .arg(best, 0, 'f', 2)));
            }
        }

        // The time left (the white half on the right) stands out from the time gone.
        const QImage half = onPanel(6, panel, size);
        const double split = contrast(at(half, 0.68, 0.5), at(half, 0.32, 0.5));
        QVERIFY2(split >= 3.0, qPrintable(QStringLiteral("half pie: %1:1").arg(split)));
        const double fullEmpty = contrast(
            at(onPanel(0, panel, size), 0.5, 0.5), at(onPanel(12, panel, size), 0.5, 0.5));
        QVERIFY2(
            fullEmpty >= 3.0, qPrintable(QStringLiteral("full vs empty: %1:1").arg(fullEmpty)));
    }
};

QTEST_MAIN(TrayIconsTest)
#include "tst_TrayIcons.moc"
