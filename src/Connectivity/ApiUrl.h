#pragma once

#include <QString>

namespace Connectivity {

// The API server's base address, ending in "/". Built into the program; the environment variable
// TAMARUNE_API_URL points a run at another server. Empty when that override is refused: then no
// server is contacted at all.
QString apiBaseUrl();

// The address that an override names, ending in "/", or an empty string when it is not an
// absolute http or https URL or has a query or a fragment; refusal, if given, then tells why.
QString normalizedApiUrl(const QString &override, QString *refusal = nullptr);

} // namespace Connectivity
