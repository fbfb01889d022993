/*
 * Each macro registers the compiled resource of that name.
 */
#include "Resources.h"

#include <QtGlobal>

void initTamaruneResources()
{
    Q_INIT_RESOURCE(assets);
    Q_INIT_RESOURCE(fonts);
    Q_INIT_RESOURCE(qml);
    Q_INIT_RESOURCE(controls);
    Q_INIT_RESOURCE(dialogs);
    Q_INIT_RESOURCE(tabs);
}
