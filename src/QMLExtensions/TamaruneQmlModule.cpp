#include "TamaruneQmlModule.h"

#include "QMLExtensions/RadialBar.h"
#include "QMLExtensions/TriangleElement.h"
#include "QMLExtensions/UICategoryID.h"

#include <QQmlEngine>

namespace QMLExtensions {

void registerTamaruneQmlModule()
{
    qmlRegisterType<RadialBar>("Tamarune", 1, 0, "RadialBar");
    qmlRegisterType<TriangleElement>("Tamarune", 1, 0, "TriangleElement");
    UICategoryID::registerTypes();
}

} // namespace QMLExtensions
