#pragma once

#include <QJsonObject>

namespace Common {

// The in-memory form of one JSON file: string keys to JSON values, used exactly like QJsonObject.
using JsonObjectMap = QJsonObject;

} // namespace Common
