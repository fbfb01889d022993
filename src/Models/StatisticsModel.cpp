/*
 * Asks the journal for the current day's and week's figures and keeps the last answer, which the
 * getters turn into texts and bar data. refresh() marks the page as shown, and after that every
 * changed signal from the journal asks again. The answer arrives through statisticsReady and
 * raises updated.
 */
#include "StatisticsModel.h"

#include "Common/IClock.h"
#include "Models/RunJournal.h"

#include <QLocale>
#include <QVariantMap>

#include <algorithm>

namespace Models {

namespace {
constexpr qint64 millisPerMinute = 60000;
} // namespace

StatisticsModel::StatisticsModel(RunJournal &journal, const Common::IClock &clock, QObject *parent)
    : QObject(parent)
    , journal(journal)
    , clock(clock)
{
    connect(&journal, &RunJournal::statisticsReady, this, &StatisticsModel::onStatisticsReady);
    connect(&journal, &RunJournal::exportFinished, this, &StatisticsModel::onExportFinished);
    connect(&journal, &RunJournal::changed, this, [this] {
        if (shown) {
            refresh();
        }
    });
}

void StatisticsModel::refresh()
{
    shown = true;
    const QDate today = clock.now().date();
    const int firstDay = QLocale().firstDayOfWeek();
    // Days back to the week's first day, with Monday 1 to Sunday 7. With Monday first and today a
    // Sunday, (7 - 1 + 7) % 7 = 6 days back; with Sunday first and today a Wednesday, (3 - 7 + 7)
    // % 7 = 3.
    const QDate weekStart = today.addDays(-((today.dayOfWeek() - firstDay + 7) % 7));
    journal.requestStatistics(today, weekStart);
}

void StatisticsModel::onStatisticsReady(const JournalStatistics &value)
{
    statistics = value;
    ready = true;
    emit updated();
}

void StatisticsModel::onExportFinished(bool written, const QString &path, const QString &reason)
{
    exportMessage = written ? tr("Exported to %1").arg(path)
                            : tr("Could not export to %1: %2").arg(path, reason);
    emit exportMessageChanged();
}

QString StatisticsModel::formatFocused(qint64 millis)
{
    // Whole minutes, rounded down: 7,500,000 ms is 125 min, shown as 2 h 05 min, and 59,999 ms
    // shows as 0 min.
    const qint64 minutes = millis / millisPerMinute;
    if (minutes < 60) {
        return tr("%1 min").arg(minutes);
    }
    return tr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString StatisticsModel::getTodayText() const
{
    return formatFocused(statistics.todayMs);
}

QString StatisticsModel::getWeekText() const
{
    return formatFocused(statistics.weekMs);
}

QVariantList StatisticsModel::getDays() const
{
    QVariantList days;
    const QVector<qint64> &totals = statistics.dayTotalsMs;
    // The longest day sets the scale; with no days, or only empty ones, every fraction is 0 and
    // nothing is divided by zero.
    const qint64 longest = totals.isEmpty() ? 0 : *std::max_element(totals.cbegin(), totals.cend());
    const QLocale locale;
    for (int i = 0; i < totals.size(); ++i) {
        // With 14 totals, index 0 is 13 days before today and index 13 is today.
        const QDate day = statistics.today.addDays(i - totals.size() + 1);
        days.append(QVariantMap {
            { QStringLiteral("label"), QString::number(day.day()) },
            { QStringLiteral("accessibleName"),
                tr("%1: %2").arg(
                    locale.toString(day, QLocale::ShortFormat), formatFocused(totals[i])) },
            { QStringLiteral("fraction"), longest > 0 ? double(totals[i]) / double(longest) : 0.0 },
            { QStringLiteral("isToday"), i == totals.size() - 1 },
        });
    }
    return days;
}

QVariantList StatisticsModel::getTopTasks() const
{
    QVariantList tasks;
    for (const JournalStatistics::TaskTotal &task : statistics.topTasks) {
        tasks.append(QVariantMap { { QStringLiteral("description"), task.description },
            { QStringLiteral("duration"), formatFocused(task.focusedMs) } });
    }
    return tasks;
}

} // namespace Models
