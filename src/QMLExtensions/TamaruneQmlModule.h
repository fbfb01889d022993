#pragma once

namespace QMLExtensions {

// Registers the QML module "Tamarune" 1.0, for the program and for tests alike.
void registerTamaruneQmlModule();

} // namespace QMLExtensions
