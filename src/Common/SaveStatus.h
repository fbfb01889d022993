#pragma once

#include <QMap>
#include <QObject>
#include <QString>

namespace Common {

// Which of the program's files could not be saved lately, and why. A save that fails is
// retried by the next change; until one succeeds, the user has to know that what they do is
// not kept. One entry per file (or data folder) whose last save failed; a later save that
// succeeds takes the entry, and those of the folders that hold the file, away.
class SaveStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool failing READ isFailing NOTIFY changed)
    Q_PROPERTY(QString message READ getMessage NOTIFY changed)

public:
    using QObject::QObject;

    // Both may be called from any thread; the status changes on its own thread.
    void reportSaved(const QString &path);
    void reportFailed(const QString &path, const QString &reason);

    bool isFailing() const { return !failures.isEmpty(); }
    // One line per failure: what could not be saved, where, and the system's reason.
    QString getMessage() const;
    QMap<QString, QString> getFailures() const { return failures; }

    // The texts of the one-off desktop notification about a failure.
    static QString notificationTitle(const QString &path);
    static QString notificationText(const QString &path, const QString &reason);

signals:
    void changed();
    // Once when a file (or folder) starts failing, not again while it keeps failing.
    void saveFailed(const QString &path, const QString &reason);

private:
    void onSaved(const QString &path);
    void onFailed(const QString &path, const QString &reason);

    QMap<QString, QString> failures;
};

} // namespace Common
