#pragma once

#include <QDate>
#include <QMetaType>
#include <QString>
#include <QVector>

namespace Models {

// What the Statistics page shows, as the journal's worker computes it for one day. Days are
// local calendar days, each run counted on the day it started.
struct JournalStatistics
{
    struct TaskTotal
    {
        QString description;
        qint64 focusedMs = 0;
    };

    static constexpr int shownDays = 14;
    static constexpr int shownTasks = 5;

    QDate today;
    qint64 todayMs = 0;
    qint64 weekMs = 0;
    // The focused time of the last shownDays days, the oldest first and today last.
    QVector<qint64> dayTotalsMs;
    // This week's tasks with the most focused time, the most first.
    QVector<TaskTotal> topTasks;
    // Days in a row, up to today, with at least one finished run; a today without one yet does
    // not break it.
    int streakDays = 0;
};

} // namespace Models

Q_DECLARE_METATYPE(Models::JournalStatistics)
