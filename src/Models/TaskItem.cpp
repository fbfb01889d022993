#include "TaskItem.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QtDebug>

namespace Models {

using Models::TaskCategory;

namespace {
const QString descriptionKey = QStringLiteral("description");
const QString timeSpentKey = QStringLiteral("time_spent");
const QString startTimeKey = QStringLiteral("start_time");

int digitsAt(const QString &text, int position, int count)
{
    int value = 0;
    for (int i = position; i < position + count; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

void putDigits(QChar *out, int value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
}

// Qt's ISO form of a local time ("yyyy-MM-ddTHH:mm:ss", no fraction, no zone), written by hand
// because Qt's general formatter dominates the cost of a save.
QString formatStartTime(const QDateTime &startTime)
{
    if (!startTime.isValid()) {
        return QString();
    }
    const QDate date = startTime.date();
    const QTime time = startTime.time();
    if (date.year() < 0 || date.year() > 9999 || startTime.timeSpec() != Qt::LocalTime) {
        return startTime.toString(Qt::ISODate);
    }
    QString text(19, Qt::Uninitialized);
    QChar *out = text.data();
    putDigits(out, date.year(), 4);
    out[4] = QLatin1Char('-');
    putDigits(out + 5, date.month(), 2);
    out[7] = QLatin1Char('-');
    putDigits(out + 8, date.day(), 2);
    out[10] = QLatin1Char('T');
    putDigits(out + 11, time.hour(), 2);
    out[13] = QLatin1Char(':');
    putDigits(out + 14, time.minute(), 2);
    out[16] = QLatin1Char(':');
    putDigits(out + 17, time.second(), 2);
    return text;
}

// The stored form is always "yyyy-MM-ddTHH:mm:ss"; reading it by hand is many times faster than
// Qt's general ISO parser, which matters for a file with a month of records. Anything else
// still goes through Qt's parser.
QDateTime parseStartTime(const QString &text)
{
    if (text.size() == 19 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(10) == QLatin1Char('T') && text.at(13) == QLatin1Char(':')
        && text.at(16) == QLatin1Char(':')) {
        const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
        const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2));
        if (date.isValid() && time.isValid()) {
            return QDateTime(date, time, Qt::LocalTime);
        }
    }
    return QDateTime::fromString(text, Qt::ISODate);
}
} // namespace

QDateTime todoStartTime()
{
    return QDateTime(QDate(9999, 12, 30), QTime(0, 0), Qt::LocalTime);
}

CategoryID categoryForStartTime(const QDateTime &startTime, const QDateTime &now)
{
    const QDate startDate = startTime.date();
    const QDate today = now.date();
    // Local dates are ordered like the instants they hold, so only a start on today's date needs
    // the costlier comparison of instants.
    const bool inFuture = startDate == today ? startTime.msecsTo(now) < 0 : startDate > today;
    if (inFuture) {
        return TaskCategory::Todo;
    }
    if (startDate == today) {
        return TaskCategory::Today;
    }
    const qint64 days = startDate.daysTo(today);
    if (days == 1) {
        return TaskCategory::Yesterday;
    }
    // Week and month numbers are compared without the year on purpose: a record from the same
    // week or month a year ago still counts as recent.
    if (today.weekNumber() == startDate.weekNumber() || days < 7) {
        return TaskCategory::ThisWeek;
    }
    if (today.month() == startDate.month() || days < 31) {
        return TaskCategory::ThisMonth;
    }
    return TaskCategory::VeryOld;
}

QJsonObject taskItemToJson(const TaskItem &item)
{
    // Filling a copy of a ready-made object in place is much cheaper than building one key by
    // key, and a save writes every record. A JSON object keeps its keys sorted.
    static const QJsonObject blank { { descriptionKey, QString() }, { startTimeKey, QString() },
        { timeSpentKey, 0 } };
    QJsonObject json = blank;
    QJsonObject::iterator field = json.begin();
    field.value() = item.description;
    (++field).value() = formatStartTime(item.startTime);
    (++field).value() = item.timeSpent;
    return json;
}

TaskItemPtr taskItemFromJson(const QJsonValue &value)
{
    if (!value.isObject()) {
        return nullptr;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue description = object.value(descriptionKey);
    if (!description.isString()) {
        return nullptr;
    }

    auto item = std::make_shared<TaskItem>();
    item->description = description.toString();
    const QJsonValue timeSpent = object.value(timeSpentKey);
    if (timeSpent.isDouble()) {
        item->timeSpent = timeSpent.toInt(0);
    }
    const QDateTime startTime = parseStartTime(object.value(startTimeKey).toString());
    if (startTime.isValid()) {
        item->startTime = startTime;
    } else {
        qWarning() << "Correcting invalid date of task:" << item->description;
    }
    return item;
}

} // namespace Models
