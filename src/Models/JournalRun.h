#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace Models {

// One finished or stopped run as the journal keeps it. Instants are UTC milliseconds with the
// local offset of that moment beside them, so a run reads back on the calendar it was lived on
// wherever the machine travels since.
struct JournalRun
{
    qint64 startUtcMs = 0;
    int startOffsetSeconds = 0;
    qint64 endUtcMs = 0;
    int endOffsetSeconds = 0;
    qint64 focusedMs = 0;
    qint64 plannedMs = 0;
    qint64 pausedMs = 0;
    QString description;
    bool finished = false;
    // The task list's id of its record, valid in the session that wrote the run only.
    int recordId = -1;

    // The local date the run started on: a run over midnight counts on the day it started.
    QDate startDay() const { return start().date(); }
    QDateTime start() const
    {
        return QDateTime::fromMSecsSinceEpoch(startUtcMs, Qt::OffsetFromUTC, startOffsetSeconds);
    }
    QDateTime end() const
    {
        return QDateTime::fromMSecsSinceEpoch(endUtcMs, Qt::OffsetFromUTC, endOffsetSeconds);
    }
    void setStart(const QDateTime &value)
    {
        startUtcMs = value.toMSecsSinceEpoch();
        startOffsetSeconds = value.offsetFromUtc();
    }
    void setEnd(const QDateTime &value)
    {
        endUtcMs = value.toMSecsSinceEpoch();
        endOffsetSeconds = value.offsetFromUtc();
    }
};

} // namespace Models
