#pragma once

#include <QColor>
#include <QPolygonF>
#include <QQuickItem>

#include <memory>

class QSGFlatColorMaterial;
class QSGGeometry;

namespace QMLExtensions {

// A solid triangle filling the item: it points up by default, down when flipped, right when
// vertical and left when both.
class TriangleElement : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ getColor WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool isFlipped READ getIsFlipped WRITE setIsFlipped NOTIFY isFlippedChanged)
    Q_PROPERTY(bool isVertical READ getIsVertical WRITE setIsVertical NOTIFY isVerticalChanged)

public:
    explicit TriangleElement(QQuickItem *parent = nullptr);
    ~TriangleElement() override;

    QColor getColor() const { return color; }
    bool getIsFlipped() const { return isFlipped; }
    bool getIsVertical() const { return isVertical; }

public slots:
    void setColor(const QColor &value);
    void setIsFlipped(bool value);
    void setIsVertical(bool value);

signals:
    void colorChanged(QColor color);
    void isFlippedChanged(bool value);
    void isVerticalChanged(bool value);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void releaseResources() override;

private:
    QPolygonF corners() const;
    void createNodeResources();
    void retireNodeResources();

    QColor color;
    bool isFlipped = false;
    bool isVertical = false;
    // The item owns what its node draws with; see retireNodeResources() for their lifetime.
    std::unique_ptr<QSGGeometry> geometry;
    std::unique_ptr<QSGFlatColorMaterial> material;
};

} // namespace QMLExtensions
