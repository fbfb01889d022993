#include "Theme.h"

#include <QFontDatabase>
#include <QStringList>
#include <QtDebug>

namespace QMLExtensions {

namespace {
struct Families
{
    QString regular;
    QString medium;
    QString bold;
};

// An empty family where the resource is missing, so the platform's default font stands in.
QString loadFamily(const QString &path)
{
    const QStringList families
        = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path));
    if (families.isEmpty()) {
        return QString();
    }
    qDebug() << "Loaded" << families.first();
    return families.first();
}

// Once per program, however many engines ask for the theme.
const Families &families()
{
    static const Families loaded { loadFamily(QStringLiteral(":/assets/Roboto-Regular.ttf")),
        loadFamily(QStringLiteral(":/assets/Roboto-Medium.ttf")),
        loadFamily(QStringLiteral(":/assets/Roboto-Bold.ttf")) };
    return loaded;
}
} // namespace

Theme::Theme(QObject *parent)
    : QObject(parent)
{ }

QString Theme::getFontRegular() const
{
    return families().regular;
}

QString Theme::getFontMedium() const
{
    return families().medium;
}

QString Theme::getFontBold() const
{
    return families().bold;
}

void Theme::setI18n(const QString &value)
{
    if (i18n != value) {
        i18n = value;
        emit i18nChanged(value);
    }
}

} // namespace QMLExtensions
