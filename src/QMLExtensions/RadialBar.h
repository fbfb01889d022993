/*
 * Declares a QQuickPaintedItem that draws a gauge: a ring, a progress arc and a centred label.
 * Each setter ignores a value equal to the current one; otherwise it emits the property's change
 * signal and calls update() so that paint() redraws. geometryChanged() queues
 * squareToSmallerSide(), which keeps the item square.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>

// A round gauge: a ring (the dial), a progress arc over it and a centred label.
class RadialBar : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(qreal startAngle READ getStartAngle WRITE setStartAngle NOTIFY startAngleChanged)
    Q_PROPERTY(qreal spanAngle READ getSpanAngle WRITE setSpanAngle NOTIFY spanAngleChanged)
    Q_PROPERTY(qreal minValue READ getMinValue WRITE setMinValue NOTIFY minValueChanged)
    Q_PROPERTY(qreal maxValue READ getMaxValue WRITE setMaxValue NOTIFY maxValueChanged)
    Q_PROPERTY(qreal value READ getValue WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int dialWidth READ getDialWidth WRITE setDialWidth NOTIFY dialWidthChanged)
    Q_PROPERTY(QColor backgroundColor READ getBackgroundColor WRITE setBackgroundColor NOTIFY
            backgroundColorChanged)
    Q_PROPERTY(QColor foregroundColor READ getForegroundColor WRITE setForegroundColor NOTIFY
            foregroundColorChanged)
    Q_PROPERTY(QColor progressColor READ getProgressColor WRITE setProgressColor NOTIFY
            progressColorChanged)
    Q_PROPERTY(QColor textColor READ getTextColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(QString suffixText READ getSuffixText WRITE setSuffixText NOTIFY suffixTextChanged)
    Q_PROPERTY(bool showText READ getShowText WRITE setShowText NOTIFY showTextChanged)
    Q_PROPERTY(Qt::PenCapStyle penStyle READ getPenStyle WRITE setPenStyle NOTIFY penStyleChanged)
    Q_PROPERTY(DialType dialType READ getDialType WRITE setDialType NOTIFY dialTypeChanged)
    Q_PROPERTY(QFont textFont READ getTextFont WRITE setTextFont NOTIFY textFontChanged)

public:
    // FullDial draws the ring all round, and the progress arc then scales over 360 degrees.
    // MinToMax draws the ring over spanAngle from startAngle. NoDial draws no ring but keeps the
    // disc, label and progress arc.
    enum DialType
    {
        FullDial = 0,
        MinToMax = 1,
        NoDial = 2,
    };
    Q_ENUM(DialType)

    explicit RadialBar(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

    qreal getStartAngle() const { return startAngle; }
    qreal getSpanAngle() const { return spanAngle; }
    qreal getMinValue() const { return minValue; }
    qreal getMaxValue() const { return maxValue; }
    qreal getValue() const { return value; }
    int getDialWidth() const { return dialWidth; }
    QColor getBackgroundColor() const { return backgroundColor; }
    QColor getForegroundColor() const { return foregroundColor; }
    QColor getProgressColor() const { return progressColor; }
    QColor getTextColor() const { return textColor; }
    QString getSuffixText() const { return suffixText; }
    bool getShowText() const { return showText; }
    Qt::PenCapStyle getPenStyle() const { return penStyle; }
    DialType getDialType() const { return dialType; }
    QFont getTextFont() const { return textFont; }

    void setStartAngle(qreal value);
    void setSpanAngle(qreal value);
    void setMinValue(qreal value);
    void setMaxValue(qreal value);
    void setValue(qreal value);
    void setDialWidth(int value);
    void setBackgroundColor(const QColor &value);
    void setForegroundColor(const QColor &value);
    void setProgressColor(const QColor &value);
    void setTextColor(const QColor &value);
    void setSuffixText(const QString &value);
    void setShowText(bool value);
    void setPenStyle(Qt::PenCapStyle value);
    void setDialType(DialType value);
    void setTextFont(const QFont &value);

signals:
    // The signals carry no value; QML bindings read the property again.
    void startAngleChanged();
    void spanAngleChanged();
    void minValueChanged();
    void maxValueChanged();
    void valueChanged();
    void dialWidthChanged();
    void backgroundColorChanged();
    void foregroundColorChanged();
    void progressColorChanged();
    void textColorChanged();
    void suffixTextChanged();
    void showTextChanged();
    void penStyleChanged();
    void dialTypeChanged();
    void textFontChanged();

protected:
    void geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void squareToSmallerSide();

    // startAngle is measured in degrees clockwise past six o'clock. With the defaults 40 and 280,
    // the arc starts 40 degrees past six o'clock and ends 40 degrees before it, leaving an
    // 80-degree gap centred at the bottom.
    qreal startAngle = 40;
    qreal spanAngle = 280;
    // paint() maps value onto minValue..maxValue. With the defaults and value 50, progress is 0.5,
    // so the progress arc sweeps -140 degrees, which is -2240 QPainter units. Equal bounds give
    // progress 0.
    qreal minValue = 0;
    qreal maxValue = 100;
    qreal value = 50;
    // This is the pen width in pixels. For a 200-pixel side and width 15, the integer inset is 7,
    // so the arc rectangle runs from 7 to 193 and the disc from 14 to 186.
    int dialWidth = 15;
    // Fills the disc inside the ring.
    QColor backgroundColor = Qt::transparent;
    QColor foregroundColor = QColor(80, 80, 80);
    QColor progressColor = QColor(135, 26, 5);
    QColor textColor = QColor(0, 0, 0);
    // Appended to the value, which is printed with up to six significant digits, or shown alone
    // when showText is false.
    QString suffixText;
    bool showText = true;
    // Merges several geometry changes into one queued squaring call.
    bool squarePending = false;
    // The cap style is used at both ends of the ring and of the progress arc.
    Qt::PenCapStyle penStyle = Qt::FlatCap;
    DialType dialType = MinToMax;
    QFont textFont;
};
