/*
 * Tests a QML triangle item by drawing it in real windows and reading the pixels back. Scene puts
 * a red ProbeTriangle on a white window. coverage() samples eight points inside the item and turns
 * them into a pattern string, which each orientation case compares with a constant. ProbeTriangle
 * logs each node it was given and each one it returned, so tests can check that a node is reused,
 * dropped when the item is empty, and made again when it grows. Other cases delete the item or the
 * window at awkward moments, move the item between windows, check that setters signal only on
 * change, and load the QML module.
 */
#include "QMLExtensions/TamaruneQmlModule.h"
#include "QMLExtensions/TriangleElement.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

using QMLExtensions::TriangleElement;

namespace {
// Background colour: coverage() marks a pixel '.' only if it is exactly this colour, and '?' for
// any other colour, such as a blended edge.
const QColor paper(Qt::white);
// In window coordinates: right() is 119 and bottom() is 99, so the 140x120 window leaves a margin
// that the outside-pixel checks can read.
const QRect itemRect(20, 20, 100, 80);

// Records what the scene graph asked of the item and what it got back. The scene graph calls
// updatePaintNode() while the GUI thread waits, so the test thread may read this afterwards.
class ProbeTriangle : public TriangleElement
{
public:
    using TriangleElement::TriangleElement;

    // One entry per scene-graph update: the node passed in and the node handed back.
    struct Call
    {
        QSGNode *given = nullptr;
        QSGNode *returned = nullptr;
    };
    QList<Call> calls;

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override
    {
        // The base class makes the node; the probe only records the pair, so rendering behaves as
        // in the unwrapped item.
        QSGNode *node = TriangleElement::updatePaintNode(oldNode, data);
        calls.append(Call { oldNode, node });
        return node;
    }
};

// The triangle is a child of the window's content item, so it goes with the window; tests that
// delete it by hand don't touch the pointer again.
struct Scene
{
    Scene()
    {
        window.setColor(paper);
        window.resize(140, 120);
        triangle = new ProbeTriangle(window.contentItem());
        triangle->setPosition(itemRect.topLeft());
        triangle->setSize(itemRect.size());
        triangle->setColor(Qt::red);
    }

    // Returns false if the window is not exposed within QTest's default timeout; callers wrap it
    // in QVERIFY.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QQuickWindow window;
    ProbeTriangle *triangle = nullptr;
};

// Points in the item, as fractions of its size: the middles of its top, bottom, left and right
// sides and its top left, top right, bottom left and bottom right corners, each a bit inside.
const QVector<QPointF> samples = { { 0.5, 0.15 }, { 0.5, 0.85 }, { 0.15, 0.5 }, { 0.85, 0.5 },
    { 0.1, 0.1 }, { 0.9, 0.1 }, { 0.1, 0.9 }, { 0.9, 0.9 } };
// One character per sample: 'x' where the triangle covers it.
const QString pointingUp = QStringLiteral("xx.. ..xx");
// pointingUp traced against samples: the top and bottom middles are inside, the side middles and
// top corners are outside, and the bottom corners lie under the base, giving "xx.. ..xx".
// pointingDown swaps which corner pair is covered.
const QString pointingDown = QStringLiteral("xx.. xx..");
const QString pointingRight = QStringLiteral("..xx x.x.");
const QString pointingLeft = QStringLiteral("..xx .x.x");
const QString empty = QStringLiteral(".... ....");

// Example: the sample (0.5, 0.15) maps to pixel (20 + 50, 20 + 12) = (70, 32). The space after
// four characters splits the result into the same two groups as the constants.
QString coverage(const QImage &image, const QColor &color)
{
    QString result;
    for (const QPointF &sample : samples) {
        if (result.size() == 4)
            result += QLatin1Char(' ');
        const QPoint point(itemRect.left() + int(sample.x() * itemRect.width()),
            itemRect.top() + int(sample.y() * itemRect.height()));
        // Exact colour match, so the samples sit well inside the item and away from blended edges.
        const QColor actual = image.pixelColor(point);
        if (actual == color)
            result += QLatin1Char('x');
        else if (actual == paper)
            result += QLatin1Char('.');
        else
            result += QLatin1Char('?');
    }
    return result;
}

// Scans every pixel. Used where no pattern applies: a zero-size item, a deleted item, or an item
// moved elsewhere.
bool anyPixelOf(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}
} // namespace

class TestTriangleElement : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all cases; moduleRegistersItsTypes needs the QML types registered.
    void initTestCase() { QMLExtensions::registerTamaruneQmlModule(); }

    // isVertical picks the axis and isFlipped the direction along it, giving four rows.
    void fourOrientations_data()
    {
        QTest::addColumn<bool>("isVertical");
        QTest::addColumn<bool>("isFlipped");
        QTest::addColumn<QString>("expected");

        QTest::newRow("up") << false << false << pointingUp;
        QTest::newRow("down") << false << true << pointingDown;
        QTest::newRow("right") << true << false << pointingRight;
        QTest::newRow("left") << true << true << pointingLeft;
    }

    void fourOrientations()
    {
        QFETCH(bool, isVertical);
        QFETCH(bool, isFlipped);
        QFETCH(QString, expected);

        Scene scene;
        scene.triangle->setIsVertical(isVertical);
        scene.triangle->setIsFlipped(isFlipped);
        QVERIFY(scene.show());

        // grabWindow renders the current state, so the image reflects the setters called above.
        const QImage image = scene.window.grabWindow();
        QCOMPARE(coverage(image, Qt::red), expected);
        // Nothing is drawn outside the item.
        QCOMPARE(image.pixelColor(itemRect.left() - 2, itemRect.bottom()), paper);
        QCOMPARE(image.pixelColor(itemRect.right() + 2, itemRect.bottom()), paper);
    }

    void changesRedrawTheSameNode()
    {
        Scene scene;
        QVERIFY(scene.show());
        QCOMPARE(coverage(scene.window.grabWindow(), Qt::red), pointingUp);

        // Each grab between setters forces its own frame, so every change gets its own
        // updatePaintNode call; hence at least four calls below.
        scene.triangle->setIsFlipped(true);
        QCOMPARE(coverage(scene.window.grabWindow(), Qt::red), pointingDown);
        scene.triangle->setIsVertical(true);
        QCOMPARE(coverage(scene.window.grabWindow(), Qt::red), pointingLeft);
        scene.triangle->setColor(Qt::blue);
        QCOMPARE(coverage(scene.window.grabWindow(), Qt::blue), pointingLeft);

        // One node, made on the first call and handed back ever since.
        const auto &calls = scene.triangle->calls;
        QVERIFY(calls.size() >= 4);
        // Only the first call receives no node; each later one must hand back exactly the node it
        // was given.
        QCOMPARE(calls.first().given, nullptr);
        for (const auto &call : calls.mid(1)) {
            QVERIFY(call.given != nullptr);
            QCOMPARE(call.returned, call.given);
        }
    }

    void emptyItemDrawsNothingUntilItGrows()
    {
        Scene scene;
        QVERIFY(scene.show());
        QCOMPARE(coverage(scene.window.grabWindow(), Qt::red), pointingUp);

        // A zero width must draw nothing and return no node, which drops the old one.
        scene.triangle->setWidth(0);
        QVERIFY(!anyPixelOf(scene.window.grabWindow(), Qt::red));
        QCOMPARE(scene.triangle->calls.last().returned, nullptr);

        scene.triangle->setWidth(itemRect.width());
        QCOMPARE(coverage(scene.window.grabWindow(), Qt::red), pointingUp);
        // Since the node was dropped, the next update starts from nullptr again and must build a
        // fresh node.
        QCOMPARE(scene.triangle->calls.last().given, nullptr);
        QVERIFY(scene.triangle->calls.last().returned != nullptr);

        // A negative size is treated like an empty one.
        scene.triangle->setHeight(-5);
        QVERIFY(!anyPixelOf(scene.window.grabWindow(), Qt::red));
    }

    void settersEmitOnlyOnChange()
    {
        // No window and no scene graph: only property state and signals are checked.
        TriangleElement triangle;
        QVERIFY(!triangle.getColor().isValid());
        QVERIFY(!triangle.getIsFlipped());
        QVERIFY(!triangle.getIsVertical());
        QVERIFY(triangle.flags() & QQuickItem::ItemHasContents);
        QSignalSpy colorSpy(&triangle, &TriangleElement::colorChanged);
        QSignalSpy flippedSpy(&triangle, &TriangleElement::isFlippedChanged);
        QSignalSpy verticalSpy(&triangle, &TriangleElement::isVerticalChanged);

        triangle.setColor(Qt::green);
        triangle.setColor(Qt::green);
        // False equals the default, so this must not emit; the single flipped signal comes from
        // the next line.
        triangle.setIsFlipped(false);
        triangle.setIsFlipped(true);
        triangle.setIsFlipped(true);
        triangle.setIsVertical(true);
        triangle.setIsVertical(true);

        QCOMPARE(colorSpy.count(), 1);
        QCOMPARE(colorSpy.at(0).at(0).value<QColor>(), QColor(Qt::green));
        QCOMPARE(flippedSpy.count(), 1);
        QCOMPARE(flippedSpy.at(0).at(0).toBool(), true);
        QCOMPARE(verticalSpy.count(), 1);
        QCOMPARE(verticalSpy.at(0).at(0).toBool(), true);
    }

    // These matter under AddressSanitizer: the scene graph drops a node later than the item
    // that drew it goes away.
    void itemCanGoWhileShown()
    {
        Scene scene;
        QVERIFY(scene.show());
        QVERIFY(anyPixelOf(scene.window.grabWindow(), Qt::red));

        // Removes the item while its node may still be in the scene graph.
        delete scene.triangle;
        QVERIFY(!anyPixelOf(scene.window.grabWindow(), Qt::red));
        // Frames go on being drawn after the one that dropped the node.
        scene.window.update();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        QVERIFY(!anyPixelOf(scene.window.grabWindow(), Qt::red));
    }

    void itemCanGoWhileItsLastFrameIsDrawn()
    {
        // Declared before the window, so they outlive its render thread.
        std::atomic<bool> armed { true };
        // armed makes only the first beforeRendering after the connect block; drawing tells the
        // GUI thread that the render thread is inside that frame.
        std::atomic<bool> drawing { false };
        QSemaphore itemGone;
        Scene scene;
        QVERIFY(scene.show());
        if (!scene.window.isSceneGraphInitialized()
            || scene.window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
            QSKIP("the software renderer draws on the GUI thread");
        QVERIFY(anyPixelOf(scene.window.grabWindow(), Qt::red));

        // The render thread draws a frame while the GUI thread goes on; hold it in the frame
        // that still has the node until the item is gone.
        connect(
            &scene.window, &QQuickWindow::beforeRendering, this,
            [&] {
                if (armed.exchange(false)) {
                    drawing = true;
                    // Bounded wait of 5000 ms, so the render thread never hangs if the release
                    // below is not reached.
                    itemGone.tryAcquire(1, 5000);
                }
            },
            Qt::DirectConnection);
        // Schedules the frame that the handler will hold, with the node still present.
        scene.triangle->setColor(Qt::blue);
        // The item is deleted only once the render thread is blocked mid-frame.
        QTRY_VERIFY(drawing);
        delete scene.triangle;
        // Lets the held frame finish after the item is gone.
        itemGone.release();

        QVERIFY(!anyPixelOf(scene.window.grabWindow(), Qt::blue));
    }

    void windowCanGoWithTheItem()
    {
        // Heap-allocated so the window and its child item can be destroyed together while shown.
        auto scene = std::make_unique<Scene>();
        QVERIFY(scene->show());
        QVERIFY(anyPixelOf(scene->window.grabWindow(), Qt::red));
        scene.reset();
    }

    void itemCanMoveToAnotherWindow()
    {
        Scene first;
        QVERIFY(first.show());
        QVERIFY(anyPixelOf(first.window.grabWindow(), Qt::red));
        QQuickWindow second;
        second.setColor(paper);
        second.resize(first.window.size());
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));

        // Reparenting moves the item into the second window's scene; the first window must stop
        // showing it, and the second must show it unchanged.
        first.triangle->setParentItem(second.contentItem());

        QVERIFY(!anyPixelOf(first.window.grabWindow(), Qt::red));
        QCOMPARE(coverage(second.grabWindow(), Qt::red), pointingUp);
        first.triangle->setIsFlipped(true);
        QCOMPARE(coverage(second.grabWindow(), Qt::red), pointingDown);
        delete first.triangle;
    }

    void moduleRegistersItsTypes()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // Inline QML with an empty URL; errors are reported through errorString below.
        component.setData(R"(
            import QtQuick 2.15
            import Tamarune 1.0
            Item {
                property int category: UICategory.TodoInProgress
                RadialBar { objectName: "bar"; dialType: RadialBar.FullDial; suffixText: "%" }
                TriangleElement { objectName: "triangle"; color: "red"; isFlipped: true }
            })",
            QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root != nullptr, qPrintable(component.errorString()));
        QCOMPARE(root->property("category").toInt(), 5);

        QObject *bar = root->findChild<QObject *>(QStringLiteral("bar"));
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->metaObject()->className(), "RadialBar");
        QCOMPARE(bar->property("dialType").toInt(), 0);
        QCOMPARE(bar->property("suffixText").toString(), QStringLiteral("%"));
        auto *triangle = root->findChild<TriangleElement *>(QStringLiteral("triangle"));
        QVERIFY(triangle != nullptr);
        QCOMPARE(triangle->getColor(), QColor(Qt::red));
        QVERIFY(triangle->getIsFlipped());

        QQmlComponent uncreatable(&engine);
        // UICategory is only for enum access, so creating an instance must fail.
        uncreatable.setData("import Tamarune 1.0\nUICategory {}", QUrl());
        QVERIFY(uncreatable.isError());
    }
};

QTEST_MAIN(TestTriangleElement)
#include "tst_TriangleElement.moc"
