#pragma once

#include "Models/JournalStatistics.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace Common {
class IClock;
} // namespace Common

namespace Models {

class RunJournal;

// The Statistics page's view of the journal. The journal's worker computes the figures; this
// asks for them when the page shows and whenever a run is added or removed once it has shown,
// and turns them into the texts and bars the page draws.
class StatisticsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ isReady NOTIFY updated)
    Q_PROPERTY(QString todayText READ getTodayText NOTIFY updated)
    Q_PROPERTY(QString weekText READ getWeekText NOTIFY updated)
    Q_PROPERTY(int streakDays READ getStreakDays NOTIFY updated)
    // {label, accessibleName, fraction (of the longest day), isToday}, the oldest day first.
    Q_PROPERTY(QVariantList days READ getDays NOTIFY updated)
    // {description, duration}, the most focused first.
    Q_PROPERTY(QVariantList topTasks READ getTopTasks NOTIFY updated)
    Q_PROPERTY(QString exportMessage READ getExportMessage NOTIFY exportMessageChanged)

public:
    StatisticsModel(RunJournal &journal, const Common::IClock &clock, QObject *parent = nullptr);

    Q_INVOKABLE void refresh();

    bool isReady() const { return ready; }
    QString getTodayText() const;
    QString getWeekText() const;
    int getStreakDays() const { return statistics.streakDays; }
    QVariantList getDays() const;
    QVariantList getTopTasks() const;
    QString getExportMessage() const { return exportMessage; }

    // "2 h 05 min", "25 min", "0 min".
    static QString formatFocused(qint64 millis);

signals:
    void updated();
    void exportMessageChanged();

private:
    void onStatisticsReady(const Models::JournalStatistics &value);
    void onExportFinished(bool written, const QString &path, const QString &reason);

    RunJournal &journal;
    const Common::IClock &clock;
    JournalStatistics statistics;
    QString exportMessage;
    bool ready = false;
    bool shown = false;
};

} // namespace Models
