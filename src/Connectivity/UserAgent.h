#pragma once

#include <QString>

namespace Connectivity {

// What the program calls itself in every request it makes: name, version and system.
QString userAgent();

} // namespace Connectivity
