/*
 * Checks JournalCsv, which turns journal runs into CSV records ending in CRLF. field quotes a
 * description only when it has to, row renders one run and header gives the column line, while
 * write exports every run of a JournalDatabase to a file and reports a reason when it fails.
 * Output is parsed back by a separate reader, so the checks do not lean on the writer's own logic.
 * Runs stored in a file-backed database at three UTC offsets check both the order of the rows and
 * the offsets written.
 */
#include "ManualClock.h"
#include "Models/JournalCsv.h"
#include "Models/JournalDatabase.h"
#include "Models/JournalRun.h"
#include "TestEnvironment.h"

#include <QtTest>

using Models::JournalCsv;
using Models::JournalDatabase;
using Models::JournalRun;

namespace {

// RFC 4180 read back independently of the writer: records end in CRLF, a quoted field may hold
// commas, doubled quotes and line breaks.
QVector<QStringList> parseCsv(const QByteArray &bytes, bool *wellFormed)
{
    const QString text = QString::fromUtf8(bytes);
    QVector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    *wellFormed = text.endsWith(QLatin1String("\r\n"));
    // Records are closed only on CRLF, so text without a final CRLF also loses its last record.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote and its second half is skipped; a
            // lone quote closes the field.
            if (c == QLatin1Char('"') && i + 1 < text.size()
                && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            // A quote opens a quoted field only at the start of a field; a quote met later, as in
            // ab"c, marks the text as malformed.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record.append(field);
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size()
            && text.at(i + 1) == QLatin1Char('\n')) {
            // CRLF outside quotes ends both the field and the record; inside quotes the same bytes
            // were kept as text.
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
            ++i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('"')) {
            // A bare line end or quote outside quotes breaks the format.
            *wellFormed = false;
            field += c;
        } else {
            field += c;
        }
    }
    return records;
}

// The run lasts 1499.6 s against a 1500 s plan with 400 ms paused. The expected row shows the end
// time cut to 23:24:59, 1499600 ms written as 1500 seconds and 400 ms written as 0.
JournalRun run(const QDateTime &start, const QString &description, bool finished = true)
{
    JournalRun value;
    value.setStart(start);
    value.setEnd(start.addSecs(1499).addMSecs(600));
    value.focusedMs = 1499600;
    value.plannedMs = 1500000;
    value.pausedMs = 400;
    value.description = description;
    value.finished = finished;
    return value;
}

} // namespace

class TestJournalCsv : public QObject
{
    Q_OBJECT

private slots:
    void quotesWhatMustBeQuoted_data();
    void quotesWhatMustBeQuoted();
    void writesTheWholeJournalOldestFirst();
};

void TestJournalCsv::quotesWhatMustBeQuoted_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << "Write the report" << QByteArray("Write the report");
    QTest::newRow("comma") << "Read, then write" << QByteArray("\"Read, then write\"");
    QTest::newRow("quotes") << "The \"big\" one" << QByteArray("\"The \"\"big\"\" one\"");
    // A line break forces quoting, and both LF and CRLF are kept unchanged inside the quotes.
    QTest::newRow("line breaks") << "One\nTwo\r\nThree" << QByteArray("\"One\nTwo\r\nThree\"");
    QTest::newRow("UTF-8") << QString::fromUtf8("Überprüfung ✓ 日本")
                           << QString::fromUtf8("Überprüfung ✓ 日本").toUtf8();
    // An empty description gives an empty field, not a pair of quotes.
    QTest::newRow("empty") << "" << QByteArray();
}

// Each description is checked twice: as the exact field bytes, and as a full header plus row
// parsed back into seven columns, with the text restored in the third.
void TestJournalCsv::quotesWhatMustBeQuoted()
{
    QFETCH(QString, description);
    QFETCH(QByteArray, field);
    QCOMPARE(JournalCsv::field(description), field);

    const QByteArray row = JournalCsv::row(
        run(QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::OffsetFromUTC, 3600), description));
    bool wellFormed = false;
    const QVector<QStringList> records = parseCsv(JournalCsv::header() + row, &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[1].size(), 7);
    QCOMPARE(records[1][2], description);
}

// Runs are appended out of order in UTC+9, UTC-3:30 and UTC; the file must list them by instant,
// and each keeps its own offset.
void TestJournalCsv::writesTheWholeJournalOldestFirst()
{
    TestEnvironment test;
    ManualClock clock;
    JournalDatabase database(test.filePath(QStringLiteral("journal.db")), QString(), false, clock);
    QVERIFY(database.open(false));
    // Written out of order, in three zones: the file orders by the instant.
    QVERIFY(database.append(
                run(QDateTime(QDate(2026, 12, 12), QTime(9, 0), Qt::OffsetFromUTC, 9 * 3600),
                    "Second, in Tokyo", false))
        > 0);
    // 00:30 at -03:30 is 04:00 UTC on the 12th, after the Tokyo run's 09:00+09:00, which is 00:00
    // UTC, so this one comes last.
    QVERIFY(database.append(run(
                QDateTime(QDate(2026, 12, 12), QTime(0, 30), Qt::OffsetFromUTC, -(3 * 3600 + 1800)),
                "Third, in St. John's"))
        > 0);
    QVERIFY(
        database.append(run(QDateTime(QDate(2026, 12, 11), QTime(23, 0), Qt::UTC), "First")) > 0);

    const QString path = test.filePath(QStringLiteral("history.csv"));
    QString reason;
    QVERIFY2(JournalCsv::write(database, path, &reason), qPrintable(reason));
    bool wellFormed = false;
    const QVector<QStringList> records
        = parseCsv(test.readFile(QStringLiteral("history.csv")), &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[0],
        QStringList({ "start", "end", "description", "outcome", "planned_seconds",
            "focused_seconds", "paused_seconds" }));
    // Durations round to whole seconds, as traced in run: planned 1500, focused 1500, paused 0.
    QCOMPARE(records[1],
        QStringList({ "2026-12-11T23:00:00+00:00", "2026-12-11T23:24:59+00:00", "First", "finished",
            "1500", "1500", "0" }));
    QCOMPARE(records[2][0], QStringLiteral("2026-12-12T09:00:00+09:00"));
    QCOMPARE(records[2][3], QStringLiteral("stopped"));
    QCOMPARE(records[3][0], QStringLiteral("2026-12-12T00:30:00-03:30"));
    QCOMPARE(records[3][2], QStringLiteral("Third, in St. John's"));

    // A path inside a folder that does not exist makes write fail and fill in the reason.
    QVERIFY(!JournalCsv::write(
        database, test.filePath(QStringLiteral("missing/history.csv")), &reason));
    QVERIFY(!reason.isEmpty());
}

QTEST_GUILESS_MAIN(TestJournalCsv)

#include "tst_JournalCsv.moc"
