#include "UserAgent.h"

#include <QSysInfo>

namespace Connectivity {

namespace {
const char *const applicationVersion = "1.0.1.0";
}

QString userAgent()
{
    return QStringLiteral("Tamarune/%1 (%2; %3; %4)")
        .arg(QLatin1String(applicationVersion), QSysInfo::productType(), QSysInfo::productVersion(),
            QSysInfo::currentCpuArchitecture());
}

} // namespace Connectivity
