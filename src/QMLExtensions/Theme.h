#pragma once

#include <QObject>
#include <QString>

namespace QMLExtensions {

// What every control and page takes its fonts, its retranslation hook and its common measures
// from, so that each stands on its own with nothing but the module's import. Published to QML
// as the singleton Theme.
class Theme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fontRegular READ getFontRegular CONSTANT)
    Q_PROPERTY(QString fontMedium READ getFontMedium CONSTANT)
    Q_PROPERTY(QString fontBold READ getFontBold CONSTANT)
    Q_PROPERTY(QString i18n READ getI18n WRITE setI18n NOTIFY i18nChanged)
    Q_PROPERTY(int rowHeight MEMBER rowHeight CONSTANT)
    Q_PROPERTY(int listAnimationDuration MEMBER listAnimationDuration CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr);

    QString getFontRegular() const;
    QString getFontMedium() const;
    QString getFontBold() const;

    QString getI18n() const { return i18n; }
    void setI18n(const QString &value);

signals:
    void i18nChanged(const QString &value);

private:
    // Prefixed to translatable texts so that they are evaluated again when it changes.
    QString i18n;
    // The height of a row in the task lists and the dropdown lists.
    const int rowHeight = 30;
    // How long rows of the task lists take to fade in, fade out or move aside.
    const int listAnimationDuration = 230;
};

} // namespace QMLExtensions
