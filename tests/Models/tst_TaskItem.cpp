#include "Models/TaskItem.h"

#include <QJsonObject>
#include <QtTest>

using Models::CategoryID;
using Models::TaskCategory;

namespace {
// Builds a local-time QDateTime. The hour defaults to noon, so rows that give only a date sit well
// inside their day.
QDateTime local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}
} // namespace

class TestTaskItem : public QObject
{
    Q_OBJECT

private slots:
    void ageClassification_data()
    {
        QTest::addColumn<QDateTime>("startTime");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("category");

        // 2026-12-12 is a Saturday in ISO week 50.
        const QDateTime saturday = local(2026, 12, 12, 18);
        QTest::addRow("earlier the same day")
            << local(2026, 12, 12, 0, 0) << saturday << int(TaskCategory::Today);
        QTest::addRow("yesterday 23:59 seen at 00:01") << local(2026, 12, 11, 23,
            59) << local(2026, 12, 12, 0, 1) << int(TaskCategory::Yesterday);
        // Tuesday the 8th to Monday the 14th crosses into a new ISO week, yet a span under seven
        // days is still ThisWeek.
        QTest::addRow("six days ago across a week boundary")
            << local(2026, 12, 8) << local(2026, 12, 14, 9) << int(TaskCategory::ThisWeek);
        // Exactly seven days, Monday to Monday, is no longer ThisWeek but stays in the same month.
        QTest::addRow("seven days ago in the previous week")
            << local(2026, 12, 7) << local(2026, 12, 14, 9) << int(TaskCategory::ThisMonth);
        // The dates are a year apart, but the matching ISO week number still gives ThisWeek.
        QTest::addRow("same ISO week a year earlier")
            << local(2025, 12, 13) << saturday << int(TaskCategory::ThisWeek);
        QTest::addRow("30 days ago in the previous month")
            << local(2026, 11, 12) << saturday << int(TaskCategory::ThisMonth);
        // 30 days back is ThisMonth and 31 is VeryOld, so the boundary lies between them.
        QTest::addRow("31 days ago in the previous month")
            << local(2026, 11, 11) << saturday << int(TaskCategory::VeryOld);
        // A year apart but in the same month, December, gives ThisMonth.
        QTest::addRow("365 days ago in the same month")
            << local(2025, 12, 31) << local(2026, 12, 31) << int(TaskCategory::ThisMonth);
        QTest::addRow("the far-future TODO time")
            << Models::todoStartTime() << saturday << int(TaskCategory::Todo);
        QTest::addRow("one second in the future")
            << saturday.addSecs(1) << saturday << int(TaskCategory::Todo);
        // A null start time is expected to land in ThisWeek.
        QTest::addRow("a null start time")
            << QDateTime() << saturday << int(TaskCategory::ThisWeek);
    }

    void ageClassification()
    {
        QFETCH(QDateTime, startTime);
        QFETCH(QDateTime, now);
        QFETCH(int, category);

        QCOMPARE(int(Models::categoryForStartTime(startTime, now)), category);
    }

    void todoStartTimeIsMidnightOfTheLastButOneDay()
    {
        // Midnight, local time, on 30 December 9999.
        QCOMPARE(Models::todoStartTime(), local(9999, 12, 30, 0, 0));
    }

    void storedForm_data()
    {
        // Each row gives a start time, the time spent and the start_time text that must be stored.
        // An empty text means no round trip is checked.
        QTest::addColumn<QDateTime>("startTime");
        QTest::addColumn<int>("timeSpent");
        QTest::addColumn<QString>("storedStartTime");

        QTest::addRow("done task drops milliseconds") << local(
            2020, 4, 7, 18, 40, 29, 750) << 1500000 << QStringLiteral("2020-04-07T18:40:29");
        QTest::addRow("TODO entry")
            << Models::todoStartTime() << 0 << QStringLiteral("9999-12-30T00:00:00");
        // A null start time is stored as an empty string.
        QTest::addRow("null start time") << QDateTime() << 42 << QString();
        // Years below 1000 are zero-padded to four digits.
        QTest::addRow("early year")
            << local(999, 1, 2, 3, 4, 5) << 7 << QStringLiteral("0999-01-02T03:04:05");
        // A UTC time keeps a trailing Z, while local times carry no zone suffix.
        QTest::addRow("time given in UTC keeps its zone") << QDateTime(QDate(2020, 4, 7),
            QTime(18, 40, 29), Qt::UTC) << 7 << QStringLiteral("2020-04-07T18:40:29Z");
    }

    void storedForm()
    {
        QFETCH(QDateTime, startTime);
        QFETCH(int, timeSpent);
        QFETCH(QString, storedStartTime);

        Models::TaskItem item;
        // Non-ASCII text checks that the description survives unchanged.
        item.description = QStringLiteral("Write the report — draft ✓");
        item.timeSpent = timeSpent;
        item.startTime = startTime;
        // id and category are set so the key check below shows they are not stored.
        item.id = 17;
        item.category = TaskCategory::Removed;

        const QJsonObject json = Models::taskItemToJson(item);
        // QJsonObject::keys() is sorted, so the expected list is alphabetical.
        QCOMPARE(json.keys(), (QStringList { "description", "start_time", "time_spent" }));
        QCOMPARE(json.value("description").toString(), item.description);
        QCOMPARE(json.value("time_spent").toInt(-1), timeSpent);
        QCOMPARE(json.value("start_time").toString(), storedStartTime);

        if (!storedStartTime.isEmpty()) {
            const Models::TaskItemPtr back = Models::taskItemFromJson(json);
            QVERIFY(back);
            QCOMPARE(back->description, item.description);
            QCOMPARE(back->timeSpent, timeSpent);
            // Milliseconds are lost on the way, so the time read back equals the original minus
            // its msec part: 18:40:29.750 comes back as 18:40:29.
            QCOMPARE(back->startTime, startTime.addMSecs(-startTime.time().msec()));
        }
    }

    void readingRecords_data()
    {
        // Each row says whether the record is kept, the time spent it gets, and whether its start
        // time is valid. Only a missing or non-string description, or a value that is not an
        // object, refuses the record.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("timeSpent");
        QTest::addColumn<bool>("validStartTime");

        QTest::addRow("complete record") << QByteArray(
            R"({"description":"a","time_spent":1500,"start_time":"2020-04-07T18:40:29"})")
                                         << true << 1500 << true;
        QTest::addRow("fractional time spent") << QByteArray(
            R"({"description":"a","time_spent":1500.5,"start_time":"2020-04-07T18:40:29"})")
                                               << true << 0 << true;
        QTest::addRow("time spent as a string") << QByteArray(
            R"({"description":"a","time_spent":"1500","start_time":"2020-04-07T18:40:29"})")
                                                << true << 0 << true;
        QTest::addRow("time spent beyond int") << QByteArray(
            R"({"description":"a","time_spent":1e12,"start_time":"2020-04-07T18:40:29"})")
                                               << true << 0 << true;
        QTest::addRow("unreadable start time")
            << QByteArray(R"({"description":"a","time_spent":5,"start_time":"yesterday"})") << true
            << 5 << false;
        QTest::addRow("start time out of range") << QByteArray(
            R"({"description":"a","time_spent":5,"start_time":"2020-13-40T25:61:61"})")
                                                 << true << 5 << false;
        QTest::addRow("start time with a zone designator") << QByteArray(
            R"({"description":"a","time_spent":5,"start_time":"2020-04-07T18:40:29Z"})")
                                                           << true << 5 << true;
        QTest::addRow("missing start time")
            << QByteArray(R"({"description":"a"})") << true << 0 << false;
        QTest::addRow("description not a string")
            << QByteArray(R"({"description":7,"time_spent":5,"start_time":"2020-04-07T18:40:29"})")
            << false << 0 << false;
        QTest::addRow("no description") << QByteArray(R"({"time_spent":5})") << false << 0 << false;
        QTest::addRow("not an object") << QByteArray(R"(["description"])") << false << 0 << false;
    }

    void readingRecords()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        QFETCH(int, timeSpent);
        QFETCH(bool, validStartTime);

        const QJsonDocument document = QJsonDocument::fromJson(json);
        // An array is wrapped as a value too, so taskItemFromJson receives a non-object.
        const QJsonValue value
            = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        // Only records that are kept with a bad or missing start_time log the correcting warning.
        if (accepted && !validStartTime) {
            QTest::ignoreMessage(QtWarningMsg, "Correcting invalid date of task: \"a\"");
        }
        const Models::TaskItemPtr item = Models::taskItemFromJson(value);
        QCOMPARE(bool(item), accepted);
        if (item) {
            QCOMPARE(item->timeSpent, timeSpent);
            QCOMPARE(item->startTime.isValid(), validStartTime);
            // A start time is never left invalid without being null: a refused date becomes a null
            // time.
            QVERIFY(item->startTime.isValid() || item->startTime.isNull());
        }
    }
};

QTEST_GUILESS_MAIN(TestTaskItem)
#include "tst_TaskItem.moc"
