/*
 * Builds the User-Agent string from the program's version and the operating system's type, version
 * and CPU architecture.
 */
#include "UserAgent.h"

#include "Common/Version.h"

#include <QSysInfo>

namespace Connectivity {

QString userAgent()
{
    return QStringLiteral("Tamarune/%1 (%2; %3; %4)")
        .arg(Common::Version::current().toString(), QSysInfo::productType(),
            QSysInfo::productVersion(), QSysInfo::currentCpuArchitecture());
}

} // namespace Connectivity
