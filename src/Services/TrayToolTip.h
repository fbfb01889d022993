#pragma once

#include <QCoreApplication>
#include <QString>

namespace Services {

// What the tray icon says when the pointer rests on it: the time left to the minute and the
// task, as a glance at a clock would tell it.
class TrayToolTip
{
    Q_DECLARE_TR_FUNCTIONS(TrayToolTip)

public:
    // Whole minutes rounded up, so "1 min left" lasts until the last minute begins; then "less
    // than a minute left". Without a run, the program's name.
    static QString text(bool underWay, int millisLeft, const QString &task);
};

} // namespace Services
