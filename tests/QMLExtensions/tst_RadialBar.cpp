/*
 * Tests RadialBar by painting it into a QImage and naming pixels by their colour. The dial, the
 * progress arc and the centre disc each get a pure colour; onDial turns a clock angle and a radius
 * into a pixel of the 200 x 200 image, and describe names that pixel's colour within a small
 * tolerance. Apart from the ring, the tests check that the item keeps itself square, compare its
 * centre text pixel for pixel with text drawn directly, and check each property's default and its
 * change signal.
 */
#include "QMLExtensions/RadialBar.h"

#include <QImage>
#include <QMetaProperty>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {
const QColor paper(Qt::white);
const QColor dialColor(0, 0, 255);
const QColor progressColor(255, 0, 0);
const QColor discColor(0, 160, 0);

// The image starts as white paper, so anything the bar leaves unpainted reads as "none"; the
// default size matches the item's 200 x 200.
QImage render(RadialBar &bar, int width = 200, int height = 200)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(paper);
    QPainter painter(&image);
    bar.paint(&painter);
    return image;
}

// A point at `radius` from the centre of a 200 x 200 dial, `degrees` clockwise from twelve.
QPoint onDial(qreal degrees, qreal radius)
{
    // Image y grows downward, hence minus the cosine: 0 degrees at radius 98 gives the pixel (100,
    // 2).
    const qreal radians = qDegreesToRadians(degrees);
    return QPoint(int(std::floor(100 + radius * std::sin(radians))),
        int(std::floor(100 - radius * std::cos(radians))));
}

// Antialiasing may leave a covered pixel off by a rounding step.
bool near(const QColor &actual, const QColor &expected)
{
    // Each colour channel may be off by 2; alpha is not compared.
    return qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2
        && qAbs(actual.blue() - expected.blue()) <= 2;
}

// Paper is tried first; a colour matching none of the four comes back as its hex name, so a
// failure shows what was drawn.
QString describe(const QColor &color)
{
    if (near(color, paper))
        return QStringLiteral("none");
    if (near(color, dialColor))
        return QStringLiteral("dial");
    if (near(color, progressColor))
        return QStringLiteral("progress");
    if (near(color, discColor))
        return QStringLiteral("disc");
    return color.name();
}

// Compares exactly with the paper colour: any pixel that differs counts as ink.
bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != paper)
                return true;
        }
    }
    return false;
}

// A transparent background and no text leave paper everywhere off the ring, so only dial and
// progress colours can show there.
void useDistinctColors(RadialBar &bar)
{
    bar.setForegroundColor(dialColor);
    bar.setProgressColor(progressColor);
    bar.setBackgroundColor(Qt::transparent);
    bar.setShowText(false);
}
} // namespace

class TestRadialBar : public QObject
{
    Q_OBJECT

private slots:
    void itemKeepsItselfSquare_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("side");

        // The shorter side wins: 300 by 200 becomes 200 square.
        QTest::newRow("wide") << QSizeF(300, 200) << qreal(200);
        QTest::newRow("tall") << QSizeF(120, 180) << qreal(120);
        // Bindings set width and height one after the other; the first must not shrink the item.
        QTest::newRow("grown square, side by side") << QSizeF(300, 300) << qreal(300);
    }

    void itemKeepsItselfSquare()
    {
        QFETCH(QSizeF, size);
        QFETCH(qreal, side);

        RadialBar bar;
        QCOMPARE(bar.size(), QSizeF(200, 200));
        bar.setWidth(size.width());
        bar.setHeight(size.height());
        // Polled so the size can settle through the event loop; painting at the requested size
        // must not change it again.
        QTRY_COMPARE(bar.size(), QSizeF(side, side));
        render(bar, int(size.width()), int(size.height()));
        QCOMPARE(bar.size(), QSizeF(side, side));
    }

    void ringShowsTheValue_data()
    {
        QTest::addColumn<int>("dialType");
        QTest::addColumn<qreal>("startAngle");
        QTest::addColumn<qreal>("minValue");
        QTest::addColumn<qreal>("maxValue");
        QTest::addColumn<qreal>("value");
        QTest::addColumn<int>("dialWidth");
        QTest::addColumn<int>("cap");
        // Clockwise from twelve o'clock, sampled in the middle of the ring.
        QTest::addColumn<qreal>("degrees");
        QTest::addColumn<QString>("expected");

        const int full = RadialBar::FullDial;
        const int span = RadialBar::MinToMax;
        const int none = RadialBar::NoDial;
        const int flat = Qt::FlatCap;
        // A quarter from twelve o'clock: startAngle counts from six o'clock.
        const struct
        {
            qreal degrees;
            const char *expected;
        } quarter[] = { { 10, "progress" }, { 45, "progress" }, { 80, "progress" }, { 100, "dial" },
            { 180, "dial" }, { 270, "dial" }, { 350, "dial" } };
        for (const auto &sample : quarter) {
            QTest::addRow("full, 25 of 100 from twelve, at %g", sample.degrees)
                << full << qreal(180) << qreal(0) << qreal(100) << qreal(25) << 4 << flat
                << sample.degrees << sample.expected;
        }
        // The full dial sweeps the whole circle whatever the span angle.
        QTest::newRow("full, half from 7:20, at 10:00")
            << full << qreal(40) << qreal(0) << qreal(100) << qreal(50) << 4 << flat << qreal(300)
            << "progress";
        QTest::newRow("full, half from 7:20, at 1:00")
            << full << qreal(40) << qreal(0) << qreal(100) << qreal(50) << 4 << flat << qreal(30)
            << "progress";
        QTest::newRow("full, half from 7:20, at 2:00")
            << full << qreal(40) << qreal(0) << qreal(100) << qreal(50) << 4 << flat << qreal(60)
            << "dial";
        // The progress is measured from minValue over the range.
        QTest::newRow("range 50..150, value 100, at 5:40")
            << full << qreal(180) << qreal(50) << qreal(150) << qreal(100) << 4 << flat
            << qreal(170) << "progress";
        QTest::newRow("range 50..150, value 100, at 6:20")
            << full << qreal(180) << qreal(50) << qreal(150) << qreal(100) << 4 << flat
            << qreal(190) << "dial";
        // The default 280 degree span leaves a gap of 80 degrees around six o'clock.
        const struct
        {
            qreal degrees;
            const char *expected;
        } spanned[] = { { 180, "none" }, { 145, "none" }, { 215, "none" }, { 230, "progress" },
            { 270, "progress" }, { 350, "progress" }, { 10, "dial" }, { 90, "dial" },
            { 135, "dial" } };
        for (const auto &sample : spanned) {
            QTest::addRow("span, half, at %g", sample.degrees)
                << span << qreal(40) << qreal(0) << qreal(100) << qreal(50) << 4 << flat
                << sample.degrees << sample.expected;
        }
        QTest::newRow("no dial, progress drawn")
            << none << qreal(40) << qreal(0) << qreal(100) << qreal(50) << 4 << flat << qreal(270)
            << "progress";
        // Without a dial only the progress arc is drawn, so a point off the arc stays paper.
        QTest::newRow("no dial, no ring") << none << qreal(40) << qreal(0) << qreal(100)
                                          << qreal(50) << 4 << flat << qreal(90) << "none";
        // The cap style shapes the end of the progress arc: a round cap reaches past it.
        QTest::newRow("flat cap ends at three o'clock")
            << full << qreal(180) << qreal(0) << qreal(100) << qreal(25) << 20 << flat << qreal(94)
            << "dial";
        QTest::newRow("round cap reaches past three o'clock")
            << full << qreal(180) << qreal(0) << qreal(100) << qreal(25) << 20 << int(Qt::RoundCap)
            << qreal(94) << "progress";
    }

    void ringShowsTheValue()
    {
        QFETCH(int, dialType);
        QFETCH(qreal, startAngle);
        QFETCH(qreal, minValue);
        QFETCH(qreal, maxValue);
        QFETCH(qreal, value);
        QFETCH(int, dialWidth);
        QFETCH(int, cap);
        QFETCH(qreal, degrees);
        QFETCH(QString, expected);

        RadialBar bar;
        useDistinctColors(bar);
        bar.setDialType(RadialBar::DialType(dialType));
        bar.setStartAngle(startAngle);
        bar.setMinValue(minValue);
        bar.setMaxValue(maxValue);
        bar.setValue(value);
        bar.setDialWidth(dialWidth);
        bar.setPenStyle(Qt::PenCapStyle(cap));

        const QImage image = render(bar);
        // Integer half of the dial width: a width of 4 samples at radius 98, the middle of the
        // ring.
        const QPoint point = onDial(degrees, 100 - dialWidth / 2);
        QCOMPARE(describe(image.pixelColor(point)), expected);
    }

    void oddDialWidthInsetsByItsIntegerHalf()
    {
        RadialBar bar;
        useDistinctColors(bar);
        bar.setDialType(RadialBar::FullDial);
        bar.setValue(0);
        bar.setBackgroundColor(discColor);
        bar.setDialWidth(5);

        const QImage image = render(bar);
        // An inset of 2 puts the ring on 95.5..100.5 from the centre and the disc's edge on
        // 96, so the pixel 95..96 out is all disc; an inset of 2.5 would share it with the ring.
        QCOMPARE(describe(image.pixelColor(4, 100)), QStringLiteral("disc"));
        // The pixel below the centre at the same distance as (4, 100) on the left, so both sides
        // of the disc are checked.
        QCOMPARE(describe(image.pixelColor(100, 195)), QStringLiteral("disc"));
        QCOMPARE(describe(image.pixelColor(2, 100)), QStringLiteral("dial"));
        QCOMPARE(describe(image.pixelColor(0, 100)), QStringLiteral("dial"));
    }

    void centreShowsValueAndSuffix_data()
    {
        QTest::addColumn<bool>("showText");
        QTest::addColumn<qreal>("value");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");

        QTest::newRow("value and suffix") << true << qreal(50) << "%"
                                          << "50%";
        QTest::newRow("suffix only") << false << qreal(50) << "%"
                                     << "%";
        QTest::newRow("fraction kept") << true << qreal(12.5) << " min"
                                       << "12.5 min";
        // The value is printed with six significant digits, so 1234567 becomes 1.23457e+06.
        QTest::newRow("six significant digits") << true << qreal(1234567) << ""
                                                << "1.23457e+06";
        QTest::newRow("nothing") << false << qreal(50) << ""
                                 << "";
    }

    void centreShowsValueAndSuffix()
    {
        QFETCH(bool, showText);
        QFETCH(qreal, value);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);

        // A named font at a fixed size, so the item and the reference draw the same glyphs.
        const QFont font(QStringLiteral("DejaVu Sans"), 20);
        const QColor ink(Qt::black);
        RadialBar bar;
        bar.setDialType(RadialBar::NoDial);
        bar.setProgressColor(Qt::transparent);
        bar.setTextFont(font);
        bar.setTextColor(ink);
        bar.setShowText(showText);
        bar.setValue(value);
        bar.setSuffixText(suffix);
        bar.setDialWidth(16);

        QImage reference(200, 200, QImage::Format_ARGB32_Premultiplied);
        reference.fill(paper);
        {
            QPainter painter(&reference);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setFont(font);
            painter.setPen(ink);
            // The text box is inset by 8 on each side, half the dial width of 16, and the item
            // must draw the same text in the same box for the images to match exactly.
            painter.drawText(QRectF(8, 8, 184, 184), Qt::AlignCenter, expected);
        }
        // Keeps the reference honest: non-empty text must leave ink and empty text must leave
        // none.
        QCOMPARE(hasInk(reference), !expected.isEmpty());
        QCOMPARE(render(bar), reference);
    }

    void propertiesStartAtTheirDefaultsAndAnnounceChanges_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("initial");
        QTest::addColumn<QVariant>("changed");

        QTest::newRow("startAngle") << QByteArray("startAngle") << QVariant(40.0) << QVariant(0.0);
        QTest::newRow("spanAngle") << QByteArray("spanAngle") << QVariant(280.0) << QVariant(360.0);
        QTest::newRow("minValue") << QByteArray("minValue") << QVariant(0.0) << QVariant(10.0);
        QTest::newRow("maxValue") << QByteArray("maxValue") << QVariant(100.0) << QVariant(60.0);
        QTest::newRow("value") << QByteArray("value") << QVariant(50.0) << QVariant(0.0);
        QTest::newRow("dialWidth") << QByteArray("dialWidth") << QVariant(15) << QVariant(3);
        QTest::newRow("backgroundColor")
            << QByteArray("backgroundColor") << QVariant(QColor(Qt::transparent))
            << QVariant(QColor(Qt::white));
        QTest::newRow("foregroundColor")
            << QByteArray("foregroundColor") << QVariant(QColor(80, 80, 80))
            << QVariant(QColor(Qt::gray));
        QTest::newRow("progressColor") << QByteArray("progressColor")
                                       << QVariant(QColor(135, 26, 5)) << QVariant(QColor(Qt::red));
        QTest::newRow("textColor")
            << QByteArray("textColor") << QVariant(QColor(0, 0, 0)) << QVariant(QColor(Qt::white));
        QTest::newRow("suffixText")
            << QByteArray("suffixText") << QVariant(QString()) << QVariant(QStringLiteral("%"));
        QTest::newRow("showText") << QByteArray("showText") << QVariant(true) << QVariant(false);
        QTest::newRow("penStyle") << QByteArray("penStyle") << QVariant::fromValue(Qt::FlatCap)
                                  << QVariant::fromValue(Qt::RoundCap);
        QTest::newRow("dialType") << QByteArray("dialType")
                                  << QVariant::fromValue(RadialBar::MinToMax)
                                  << QVariant::fromValue(RadialBar::NoDial);
        QTest::newRow("textFont") << QByteArray("textFont") << QVariant(QFont())
                                  << QVariant(QFont(QStringLiteral("DejaVu Serif"), 31));
    }

    void propertiesStartAtTheirDefaultsAndAnnounceChanges()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, initial);
        QFETCH(QVariant, changed);

        RadialBar bar;
        const QMetaProperty property
            = bar.metaObject()->property(bar.metaObject()->indexOfProperty(name));
        QVERIFY(property.isValid());
        QVERIFY(property.hasNotifySignal());
        QSignalSpy spy(&bar, property.notifySignal());

        QCOMPARE(property.read(&bar), initial);
        // Writing the default again must not emit.
        QVERIFY(property.write(&bar, initial));
        QCOMPARE(spy.count(), 0);
        QVERIFY(property.write(&bar, changed));
        // Two writes of the same new value must emit exactly once.
        QVERIFY(property.write(&bar, changed));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(property.read(&bar), changed);
    }
};

// QTEST_MAIN creates an application with GUI support, which drawing text needs.
QTEST_MAIN(TestRadialBar)
#include "tst_RadialBar.moc"
