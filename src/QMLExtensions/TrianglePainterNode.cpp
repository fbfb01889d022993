/*
 * Wraps a triangle so the software renderer can draw it with its QPainter: setTriangle() stores
 * the corners, colour and bounds and marks the node dirty, and render() paints them from the
 * item's transform and opacity.
 */
#include "TrianglePainterNode.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace QMLExtensions {

TrianglePainterNode::TrianglePainterNode(QQuickWindow *window)
    : window(window)
{ }

void TrianglePainterNode::setTriangle(
    const QPolygonF &corners, const QColor &color, const QRectF &bounds)
{
    this->corners = corners;
    this->color = color;
    this->bounds = bounds;
    // Without a dirty mark the renderer could keep showing the previous triangle.
    markDirty(DirtyMaterial);
}

void TrianglePainterNode::render(const RenderState *state)
{
    auto *painter = static_cast<QPainter *>(
        window->rendererInterface()->getResource(window, QSGRendererInterface::PainterResource));
    // Any renderer that offers no painter gets nothing drawn here.
    if (painter == nullptr) {
        return;
    }
    // The clip is in window coordinates, so it goes before the item's transform.
    const QRegion *clip = state->clipRegion();
    // A null or empty clip leaves the painter's clip as it was.
    if (clip != nullptr && !clip->isEmpty()) {
        painter->setClipRegion(*clip, Qt::ReplaceClip);
    }
    painter->setTransform(matrix()->toTransform());
    painter->setOpacity(inheritedOpacity());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    // The pen is off, so the filled polygon shows no outline.
    painter->drawPolygon(corners);
}

} // namespace QMLExtensions
