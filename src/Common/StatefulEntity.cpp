/*
 * Binds a state name to a LocalConfig file at states/<name>.json under the environment's root.
 * init() reads the object once, and sync() writes the held object back.
 */
#include "StatefulEntity.h"

#include "ISystemEnvironment.h"

#include <QtDebug>

namespace Common {

StatefulEntity::StatefulEntity(
    const QString &stateName, ISystemEnvironment &environment, const IClock &clock)
    : stateName(stateName)
    , config(
          environment.path({ QStringLiteral("states"), QStringLiteral("%1.json").arg(stateName) }),
          environment.getIsInMemoryOnly(), clock, environment.getSaveStatus())
{ }

void StatefulEntity::init()
{
    qDebug() << stateName;
    // fetch_add lets only the first init read the file, even when callers race.
    if (initCounter.fetch_add(1) != 0) {
        qWarning() << "Attempt to initialize state" << stateName << "twice";
        return;
    }
    state = config.readObject();
}

bool StatefulEntity::sync()
{
    qDebug() << stateName;
    // A sync before init is refused, so the object held before reading never overwrites the file.
    if (initCounter.load() > 0) {
        return config.writeObject(*state);
    }
    qWarning() << "State" << stateName << "is not initialized!";
    return false;
}

} // namespace Common
