#pragma once

#include <QString>

namespace Connectivity {

// The API server's base address, ending in "/". Built into the program; the environment variable
// TAMARUNE_API_URL points a run at another server.
QString apiBaseUrl();

// The address that an override names, ending in "/", or an empty string when it is not an
// absolute http or https URL.
QString normalizedApiUrl(const QString &override);

} // namespace Connectivity
