#include "RadialBar.h"

#include <QPainter>

namespace {
// QPainter measures arcs in sixteenths of a degree.
constexpr int arcUnitsPerDegree = 16;
} // namespace

RadialBar::RadialBar(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setSize(QSizeF(200, 200));
    setSmooth(true);
    setAntialiasing(true);
}

void RadialBar::geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
    // The dial is a circle: the item squares itself to its smaller side, once the bindings that
    // set width and height one after the other have settled, and on the GUI thread rather than
    // in paint(), which may run on the scene graph's render thread.
    if (newGeometry.width() != newGeometry.height() && !squarePending) {
        squarePending = true;
        QMetaObject::invokeMethod(this, &RadialBar::squareToSmallerSide, Qt::QueuedConnection);
    }
}

void RadialBar::squareToSmallerSide()
{
    squarePending = false;
    const qreal side = qMin(width(), height());
    setSize(QSizeF(side, side));
}

void RadialBar::paint(QPainter *painter)
{
    const qreal side = qMin(width(), height());
    const QRectF rect(0, 0, side, side);
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen = painter->pen();
    pen.setCapStyle(penStyle);

    // Qt counts angles counter-clockwise from three o'clock; the dial runs clockwise from
    // startAngle degrees past six o'clock.
    const qreal sweep = dialType == FullDial ? -360 : -spanAngle;
    const qreal start = -90 - startAngle;
    // The pen is centred on the arc, so the arc runs half a dial width inside the item's edge.
    const int inset = dialWidth / 2;
    const QRectF arcRect = rect.adjusted(inset, inset, -inset, -inset);

    painter->save();
    pen.setWidth(dialWidth);
    pen.setColor(foregroundColor);
    painter->setPen(pen);
    if (dialType == MinToMax) {
        painter->drawArc(arcRect, int(start * arcUnitsPerDegree), int(sweep * arcUnitsPerDegree));
    } else if (dialType == FullDial) {
        painter->drawArc(arcRect, -90 * arcUnitsPerDegree, -360 * arcUnitsPerDegree);
    }
    painter->restore();

    painter->save();
    painter->setBrush(backgroundColor);
    painter->setPen(backgroundColor);
    painter->drawEllipse(rect.adjusted(2 * inset, 2 * inset, -2 * inset, -2 * inset));
    painter->restore();

    painter->save();
    painter->setFont(textFont);
    painter->setPen(textColor);
    const QString text = showText ? QString::number(value, 'g', 6) + suffixText : suffixText;
    painter->drawText(arcRect, Qt::AlignHCenter | Qt::AlignVCenter, text);
    painter->restore();

    painter->save();
    pen.setWidth(dialWidth);
    pen.setColor(progressColor);
    painter->setPen(pen);
    // An empty range would make the sweep NaN, which no int can hold.
    const qreal range = maxValue - minValue;
    const qreal progress = range != 0 ? (value - minValue) / range : 0;
    painter->drawArc(
        arcRect, int(start * arcUnitsPerDegree), int(progress * sweep * arcUnitsPerDegree));
    painter->restore();
}

void RadialBar::setStartAngle(qreal value)
{
    if (this->startAngle == value) {
        return;
    }
    this->startAngle = value;
    emit startAngleChanged();
    update();
}

void RadialBar::setSpanAngle(qreal value)
{
    if (this->spanAngle == value) {
        return;
    }
    this->spanAngle = value;
    emit spanAngleChanged();
    update();
}

void RadialBar::setMinValue(qreal value)
{
    if (this->minValue == value) {
        return;
    }
    this->minValue = value;
    emit minValueChanged();
    update();
}

void RadialBar::setMaxValue(qreal value)
{
    if (this->maxValue == value) {
        return;
    }
    this->maxValue = value;
    emit maxValueChanged();
    update();
}

void RadialBar::setValue(qreal value)
{
    if (this->value == value) {
        return;
    }
    this->value = value;
    emit valueChanged();
    update();
}

void RadialBar::setDialWidth(int value)
{
    if (this->dialWidth == value) {
        return;
    }
    this->dialWidth = value;
    emit dialWidthChanged();
    update();
}

void RadialBar::setBackgroundColor(const QColor &value)
{
    if (this->backgroundColor == value) {
        return;
    }
    this->backgroundColor = value;
    emit backgroundColorChanged();
    update();
}

void RadialBar::setForegroundColor(const QColor &value)
{
    if (this->foregroundColor == value) {
        return;
    }
    this->foregroundColor = value;
    emit foregroundColorChanged();
    update();
}

void RadialBar::setProgressColor(const QColor &value)
{
    if (this->progressColor == value) {
        return;
    }
    this->progressColor = value;
    emit progressColorChanged();
    update();
}

void RadialBar::setTextColor(const QColor &value)
{
    if (this->textColor == value) {
        return;
    }
    this->textColor = value;
    emit textColorChanged();
    update();
}

void RadialBar::setSuffixText(const QString &value)
{
    if (this->suffixText == value) {
        return;
    }
    this->suffixText = value;
    emit suffixTextChanged();
    update();
}

void RadialBar::setShowText(bool value)
{
    if (this->showText == value) {
        return;
    }
    this->showText = value;
    emit showTextChanged();
    update();
}

void RadialBar::setPenStyle(Qt::PenCapStyle value)
{
    if (this->penStyle == value) {
        return;
    }
    this->penStyle = value;
    emit penStyleChanged();
    update();
}

void RadialBar::setDialType(DialType value)
{
    if (this->dialType == value) {
        return;
    }
    this->dialType = value;
    emit dialTypeChanged();
    update();
}

void RadialBar::setTextFont(const QFont &value)
{
    if (this->textFont == value) {
        return;
    }
    this->textFont = value;
    emit textFontChanged();
    update();
}
