/*
 * Turns journal runs into CSV bytes and writes them to a file. write reads every run from the
 * database in its snapshot, turns each into a line with row, which builds on field and the helpers
 * below, and replaces the target with QSaveFile only when the read and all writes succeeded.
 */
#include "JournalCsv.h"

#include "Models/JournalDatabase.h"
#include "Models/JournalRun.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace Models {

namespace {
const char lineEnd[] = "\r\n";

// Whole seconds, rounded, as a spreadsheet sums them best.
QByteArray seconds(qint64 millis)
{
    // Adding half a second before the division rounds: 1499 ms becomes 1 and 1500 ms becomes 2.
    return QByteArray::number((millis + 500) / 1000);
}

// "2026-12-12T09:30:00+01:00": Qt writes a zero offset as "Z", which says UTC rather than the
// local time it was.
QByteArray isoWithOffset(const QDateTime &instant)
{
    QString text = instant.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int offset = instant.offsetFromUtc();
    // The sign goes into the prefix only: an offset of -12600 s gives 210 minutes, written
    // "-03:30".
    const int minutes = qAbs(offset) / 60;
    text += QStringLiteral("%1%2:%3")
                .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text.toUtf8();
}
} // namespace

QByteArray JournalCsv::header()
{
    return QByteArrayLiteral(
        "start,end,description,outcome,planned_seconds,focused_seconds,paused_seconds\r\n");
}

QByteArray JournalCsv::field(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Only a comma, a quote or a line break forces quotes; any other text goes out bare.
    const bool quoted = bytes.contains(',') || bytes.contains('"') || bytes.contains('\n')
        || bytes.contains('\r');
    if (!quoted) {
        return bytes;
    }
    // Inner quotes are doubled, so 5" screw becomes "5"" screw".
    bytes.replace('"', QByteArrayLiteral("\"\""));
    return '"' + bytes + '"';
}

QByteArray JournalCsv::row(const JournalRun &run)
{
    QByteArray line;
    line += isoWithOffset(run.start()) + ',' + isoWithOffset(run.end()) + ','
        + field(run.description) + ',';
    line += run.finished ? QByteArrayLiteral("finished") : QByteArrayLiteral("stopped");
    line += ',' + seconds(run.plannedMs) + ',' + seconds(run.focusedMs) + ','
        + seconds(run.pausedMs) + lineEnd;
    return line;
}

bool JournalCsv::write(JournalDatabase &database, const QString &path, QString *reason)
{
    QSaveFile file(path);
    // A file the user chose to write may be a pipe or another special file.
    file.setDirectWriteFallback(true);
    // Cleared so that only an errno set by this open is reported, and Qt's own message otherwise.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
        return false;
    }
    bool written = file.write(header()) >= 0;
    const bool read = database.forEachRun(
        [&](const JournalRun &run) { written = written && file.write(row(run)) >= 0; });
    if (!read) {
        *reason = database.errorString();
        // Drops the temporary file, so the previous file at path stays as it was.
        file.cancelWriting();
        return false;
    }
    errno = 0;
    // commit is not tried once a write failed; the uncommitted QSaveFile is then discarded when it
    // goes out of scope.
    if (!written || !file.commit()) {
        *reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
        return false;
    }
    return true;
}

} // namespace Models
