#include "TriangleElement.h"

#include "TrianglePainterNode.h"

#include <QQuickWindow>
#include <QRunnable>
#include <QSGFlatColorMaterial>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QSGRendererInterface>

namespace QMLExtensions {

TriangleElement::TriangleElement(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    createNodeResources();
}

TriangleElement::~TriangleElement()
{
    retireNodeResources();
}

void TriangleElement::setColor(const QColor &value)
{
    if (color == value) {
        return;
    }
    color = value;
    // The material gets it in updatePaintNode(): the render thread may be drawing with it now.
    update();
    emit colorChanged(color);
}

void TriangleElement::setIsFlipped(bool value)
{
    if (isFlipped == value) {
        return;
    }
    isFlipped = value;
    emit isFlippedChanged(isFlipped);
    update();
}

void TriangleElement::setIsVertical(bool value)
{
    if (isVertical == value) {
        return;
    }
    isVertical = value;
    emit isVerticalChanged(isVertical);
    update();
}

QPolygonF TriangleElement::corners() const
{
    const QRectF rect = boundingRect();
    const QPointF middle = rect.center();
    if (!isVertical && !isFlipped) {
        return { { rect.bottomLeft(), { middle.x(), rect.top() }, rect.bottomRight() } };
    }
    if (!isVertical) {
        return { { rect.topLeft(), rect.topRight(), { middle.x(), rect.bottom() } } };
    }
    if (!isFlipped) {
        return { { rect.topLeft(), { rect.right(), middle.y() }, rect.bottomLeft() } };
    }
    return { { rect.topRight(), rect.bottomRight(), { rect.left(), middle.y() } } };
}

QSGNode *TriangleElement::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    if (width() <= 0 || height() <= 0) {
        delete oldNode;
        return nullptr;
    }
    const QPolygonF triangle = corners();
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        auto *node = static_cast<TrianglePainterNode *>(oldNode);
        if (node == nullptr) {
            node = new TrianglePainterNode(window());
        }
        node->setTriangle(triangle, color, boundingRect());
        return node;
    }

    auto *node = static_cast<QSGGeometryNode *>(oldNode);
    if (node == nullptr) {
        node = new QSGGeometryNode;
        node->setGeometry(geometry.get());
        node->setMaterial(material.get());
    }
    QSGGeometry::Point2D *vertices = geometry->vertexDataAsPoint2D();
    for (int i = 0; i < 3; ++i) {
        vertices[i].set(float(triangle[i].x()), float(triangle[i].y()));
    }
    material->setColor(color);
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}

void TriangleElement::releaseResources()
{
    // The item leaves its window; a later window gets a new node and fresh resources.
    retireNodeResources();
    createNodeResources();
}

void TriangleElement::createNodeResources()
{
    geometry = std::make_unique<QSGGeometry>(
        QSGGeometry::defaultAttributes_Point2D(), 3, 0, QSGGeometry::UnsignedShortType);
    material = std::make_unique<QSGFlatColorMaterial>();
    material->setColor(color);
}

void TriangleElement::retireNodeResources()
{
    QQuickWindow *const window = this->window();
    if (window == nullptr) {
        return;
    }
    // The node that points at these leaves the scene graph only at the window's next
    // synchronisation, and a render thread may draw it until then. They go after that
    // synchronisation (or with the window), so the node never sees them freed.
    std::shared_ptr<QSGGeometry> retiredGeometry(std::move(geometry));
    std::shared_ptr<QSGFlatColorMaterial> retiredMaterial(std::move(material));
    window->scheduleRenderJob(QRunnable::create([retiredGeometry, retiredMaterial] {}),
        QQuickWindow::AfterSynchronizingStage);
}

} // namespace QMLExtensions
