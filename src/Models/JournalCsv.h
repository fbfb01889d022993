#pragma once

#include <QByteArray>
#include <QString>

namespace Models {

class JournalDatabase;
struct JournalRun;

// The journal as CSV (RFC 4180: CRLF line ends, fields quoted where they must be, UTF-8), one
// row per run, the oldest first, starts and ends in ISO 8601 with their local offset.
class JournalCsv
{
public:
    static QByteArray header();
    static QByteArray row(const JournalRun &run);
    static QByteArray field(const QString &text);

    // Writes the whole journal to path, replacing it only once all of it is written. False with
    // the reason when the journal could not be read or the file not written.
    static bool write(JournalDatabase &database, const QString &path, QString *reason);
};

} // namespace Models
