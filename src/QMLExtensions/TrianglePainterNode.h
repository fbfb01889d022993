#pragma once

#include <QColor>
#include <QPolygonF>
#include <QSGRenderNode>

class QQuickWindow;

namespace QMLExtensions {

// Draws a triangle with the software renderer's painter. That renderer draws no geometry nodes
// of their own, so without this the triangle would be missing there.
class TrianglePainterNode : public QSGRenderNode
{
public:
    explicit TrianglePainterNode(QQuickWindow *window);

    void setTriangle(const QPolygonF &corners, const QColor &color, const QRectF &bounds);

    void render(const RenderState *state) override;
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return bounds; }

private:
    QQuickWindow *window = nullptr;
    QPolygonF corners;
    QColor color;
    QRectF bounds;
};

} // namespace QMLExtensions
