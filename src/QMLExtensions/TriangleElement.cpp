#include "TriangleElement.h"

#include <QQuickWindow>
#include <QRunnable>
#include <QSGFlatColorMaterial>
#include <QSGGeometry>
#include <QSGGeometryNode>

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

QSGNode *TriangleElement::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGGeometryNode *>(oldNode);
    if (width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (node == nullptr) {
        node = new QSGGeometryNode;
        node->setGeometry(geometry.get());
        node->setMaterial(material.get());
    }

    const QRectF rect = boundingRect();
    const float left = float(rect.left());
    const float right = float(rect.right());
    const float top = float(rect.top());
    const float bottom = float(rect.bottom());
    const float middleX = float(rect.left() + rect.width() / 2);
    const float middleY = float(rect.top() + rect.height() / 2);
    QSGGeometry::Point2D *vertices = geometry->vertexDataAsPoint2D();
    if (!isVertical && !isFlipped) {
        vertices[0].set(left, bottom);
        vertices[1].set(middleX, top);
        vertices[2].set(right, bottom);
    } else if (!isVertical) {
        vertices[0].set(left, top);
        vertices[1].set(right, top);
        vertices[2].set(middleX, bottom);
    } else if (!isFlipped) {
        vertices[0].set(left, top);
        vertices[1].set(right, middleY);
        vertices[2].set(left, bottom);
    } else {
        vertices[0].set(right, top);
        vertices[1].set(right, bottom);
        vertices[2].set(left, middleY);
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
