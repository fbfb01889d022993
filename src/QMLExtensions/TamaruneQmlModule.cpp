#include "TamaruneQmlModule.h"

#include "Models/TaskCategory.h"
#include "QMLExtensions/RadialBar.h"
#include "QMLExtensions/Theme.h"
#include "QMLExtensions/TriangleElement.h"

#include <QQmlEngine>

namespace QMLExtensions {

void registerTamaruneQmlModule()
{
    qmlRegisterType<RadialBar>("Tamarune", 1, 0, "RadialBar");
    qmlRegisterType<TriangleElement>("Tamarune", 1, 0, "TriangleElement");
    qRegisterMetaType<Models::TaskCategory::CategoryID>("CategoryID");
    qmlRegisterUncreatableMetaObject(Models::TaskCategory::staticMetaObject, "Tamarune", 1, 0,
        "UICategory", QStringLiteral("Cannot create UICategory in Qml"));
    qmlRegisterSingletonType<Theme>("Tamarune", 1, 0, "Theme",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new Theme; });
}

} // namespace QMLExtensions
