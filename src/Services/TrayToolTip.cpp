/*
 * Builds the tray tooltip text from whether a run is under way, the milliseconds left and the
 * task.
 */
#include "TrayToolTip.h"

namespace Services {

namespace {
constexpr int minuteMs = 60 * 1000;
} // namespace

QString TrayToolTip::text(bool underWay, int millisLeft, const QString &task)
{
    if (!underWay) {
        return tr("Tamarune");
    }
    if (millisLeft < minuteMs) {
        return tr("less than a minute left · %1").arg(task);
    }
    // Rounds up in 64 bits: 60001 ms gives 2 minutes.
    const int minutes = int((qint64(millisLeft) + minuteMs - 1) / minuteMs);
    return tr("%n min left · %1", nullptr, minutes).arg(task);
}

} // namespace Services
