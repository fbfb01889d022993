/*
 * Makes the category enum usable by name in meta-type calls and, without instances, in QML.
 */
#include "UICategoryID.h"

#include <QQmlEngine>

namespace QMLExtensions {

void UICategoryID::registerTypes()
{
    qRegisterMetaType<UICategoryID::CategoryID>("CategoryID");
    // QML can read the enum values but cannot construct the type.
    qmlRegisterUncreatableMetaObject(UICategoryID::staticMetaObject, "Tamarune", 1, 0, "UICategory",
        QStringLiteral("Cannot create UICategory in Qml"));
}

} // namespace QMLExtensions
