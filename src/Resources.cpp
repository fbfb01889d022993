#include "Resources.h"

#include <QtGlobal>

void initTamaruneResources()
{
    Q_INIT_RESOURCE(assets);
}
