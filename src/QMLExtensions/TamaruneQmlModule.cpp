#include "TamaruneQmlModule.h"

#include "Models/TaskCategory.h"
#include "QMLExtensions/RadialBar.h"
#include "QMLExtensions/Theme.h"
#include "QMLExtensions/TriangleElement.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QStyleHints>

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
    // The module's inputs blink their own cursors and stop after a while; Qt's blink would go
    // on for ever, redrawing the window twice a second.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        application->styleHints()->setCursorFlashTime(0);
    }
}

} // namespace QMLExtensions
