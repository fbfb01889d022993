#include "TaskItem.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QtDebug>

namespace Models {

using QMLExtensions::UICategoryID;

namespace {
const QString descriptionKey = QStringLiteral("description");
const QString timeSpentKey = QStringLiteral("time_spent");
const QString startTimeKey = QStringLiteral("start_time");
} // namespace

QDateTime todoStartTime()
{
    return QDateTime(QDate(9999, 12, 30), QTime(0, 0), Qt::LocalTime);
}

CategoryID categoryForStartTime(const QDateTime &startTime, const QDateTime &now)
{
    if (startTime.msecsTo(now) < 0) {
        return UICategoryID::Todo;
    }

    const QDate startDate = startTime.date();
    const QDate today = now.date();
    if (startDate == today) {
        return UICategoryID::Today;
    }
    const qint64 days = startDate.daysTo(today);
    if (days == 1) {
        return UICategoryID::Yesterday;
    }
    // Week and month numbers are compared without the year on purpose: a record from the same
    // week or month a year ago still counts as recent.
    if (today.weekNumber() == startDate.weekNumber() || days < 7) {
        return UICategoryID::ThisWeek;
    }
    if (today.month() == startDate.month() || days < 31) {
        return UICategoryID::ThisMonth;
    }
    return UICategoryID::VeryOld;
}

QJsonObject taskItemToJson(const TaskItem &item)
{
    return QJsonObject {
        { descriptionKey, item.description },
        { timeSpentKey, item.timeSpent },
        { startTimeKey,
            item.startTime.isValid() ? item.startTime.toString(Qt::ISODate) : QString() },
    };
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
    const QDateTime startTime
        = QDateTime::fromString(object.value(startTimeKey).toString(), Qt::ISODate);
    if (startTime.isValid()) {
        item->startTime = startTime;
    } else {
        qWarning() << "Correcting invalid date of task:" << item->description;
    }
    return item;
}

} // namespace Models
