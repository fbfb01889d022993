/*
 * Builds the running version from generated numbers, and parses, prints and compares versions
 * field by field.
 */
#include "Version.h"

// Generated from project(VERSION) into the build folder.
#include "TamaruneVersionNumbers.h"

#include <QRegularExpression>
#include <QStringList>

#include <tuple>

namespace Common {

Version Version::current()
{
    Version version;
    version.major = TAMARUNE_VERSION_MAJOR;
    version.minor = TAMARUNE_VERSION_MINOR;
    version.fix = TAMARUNE_VERSION_FIX;
    version.hotfix = TAMARUNE_VERSION_HOTFIX;
    return version;
}

bool Version::parse(const QString &text, Version &version)
{
    // The regex allows at most four digits per part, which keeps each part within maximumPart;
    // {2,3} allows three or four parts, so "1.2" and "1.2.3.4.5" fail.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(
        QStringLiteral("(0|[1-9][0-9]{0,3})(\\.(0|[1-9][0-9]{0,3})){2,3}")));
    if (!plain.match(text).hasMatch()) {
        return false;
    }
    const QStringList parts = text.split(QLatin1Char('.'));
    Version parsed;
    // A three-part text leaves hotfix at 0, so "1.0.2" gives 1.0.2.0.
    int *fields[] = { &parsed.major, &parsed.minor, &parsed.fix, &parsed.hotfix };
    for (int i = 0; i < parts.size(); ++i) {
        *fields[i] = parts.at(i).toInt();
    }
    // The out parameter is written only on success, so a failed parse leaves it unchanged.
    version = parsed;
    return true;
}

QString Version::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(fix).arg(hotfix);
}

bool Version::isNewerThan(const Version &other) const
{
    // std::tie compares field by field in order, so 1.2.0 is newer than 1.1.9.
    return std::tie(major, minor, fix) > std::tie(other.major, other.minor, other.fix);
}

bool Version::operator==(const Version &other) const
{
    return std::tie(major, minor, fix, hotfix)
        == std::tie(other.major, other.minor, other.fix, other.hotfix);
}

} // namespace Common
