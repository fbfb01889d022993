/*
 * Tests SingleInstanceGuard: the instance key taken from the account, the shared memory key and
 * lock file path derived from that key, acquiring and releasing the lock between guards, and
 * lockFolderFor's choice of a folder that only the user can write to. The locking tests all use
 * the one lockFolder and each takes a fresh key from uniqueKey, so locks left by earlier tests do
 * not get in the way. The folder tests build a scene of runtime, temporary and home folders with
 * chosen owners, modes and links, then compare the folder chosen and its mode.
 */
#include "Platform/SingleInstanceGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using Platform::SingleInstanceGuard;

namespace {

// Used only as an owner other than the test's own user; handing a folder to it needs root, hence
// the QSKIP below.
constexpr uid_t nobody = 65534;

// Hex SHA-1 of the text's UTF-8 bytes.
QString sha1Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// chmod after mkpath sets the exact mode whatever the umask; ownership changes only for another
// owner, and lchown does not follow a link. Any failed step returns false.
bool makeFolder(const QString &path, mode_t mode, uid_t owner = ::geteuid())
{
    const QByteArray name = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chmod(name.constData(), mode) == 0
        && (owner == ::geteuid() || ::lchown(name.constData(), owner, owner) == 0);
}

// lstat reports a link itself rather than its target; the mask keeps permission, setuid, setgid
// and sticky bits, and mode_t(-1) on failure matches no expected mode.
mode_t modeOf(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777)
                                                                    : mode_t(-1);
}

} // namespace

class TestSingleInstanceGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(lockFolder.isValid()); }

    // The account behind the process decides, whatever USER and USERNAME say.
    void keyComesFromTheAccount_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("userName");

        QTest::addRow("USER of another account") << QByteArray("ann") << QByteArray();
        QTest::addRow("USERNAME of another account") << QByteArray() << QByteArray("bob");
        QTest::addRow("both unset") << QByteArray() << QByteArray();
    }

    void keyComesFromTheAccount()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, userName);

        // The environment is put back before any check, since a failed QCOMPARE returns from the
        // test early.
        const QByteArray savedUser = qgetenv("USER");
        const QByteArray savedUserName = qgetenv("USERNAME");
        user.isNull() ? qunsetenv("USER") : qputenv("USER", user);
        userName.isNull() ? qunsetenv("USERNAME") : qputenv("USERNAME", userName);
        const QString key = SingleInstanceGuard::instanceKeyForCurrentUser();
        qputenv("USER", savedUser);
        qputenv("USERNAME", savedUserName);

        const passwd *account = ::getpwuid(::geteuid());
        QVERIFY(account != nullptr);
        // Expected key: the account name with its spaces removed, after "Tamarune_".
        QString expected = QString::fromLocal8Bit(account->pw_name);
        expected.remove(QLatin1Char(' '));
        QCOMPARE(key, QStringLiteral("Tamarune_") + expected);
    }

    void hashedKeysAndLockFile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addRow("ASCII") << QStringLiteral("Tamarune_ann");
        // UTF-8 bytes: Latin-1 or UTF-16 would hash differently.
        QTest::addRow("non-ASCII") << QStringLiteral("Tamarune_Zo\u00eb\u6771");
    }

    void hashedKeysAndLockFile()
    {
        QFETCH(QString, key);

        const SingleInstanceGuard guard(key, lockFolder.path());
        QCOMPARE(guard.getSharedMemKey(), sha1Hex(key + QStringLiteral("_sharedmemKey")));
        // Path layout: the folder, then tamarune-, the effective user id, a dash, the shared
        // memory key and .lock.
        QCOMPARE(guard.getLockFilePath(),
            QStringLiteral("%1/tamarune-%2-%3.lock")
                .arg(lockFolder.path())
                .arg(::geteuid())
                .arg(guard.getSharedMemKey()));
    }

    void ownerKeepsTheInstance()
    {
        const QString key = uniqueKey();
        SingleInstanceGuard owner(key, lockFolder.path());
        QVERIFY(owner.tryAcquire());
        // Asking again must not give the instance away.
        QVERIFY(owner.tryAcquire());
        // The lock file can be read and written by its owner only.
        QCOMPARE(modeOf(owner.getLockFilePath()), mode_t(0600));

        SingleInstanceGuard other(key, lockFolder.path());
        // A second guard with the same key is refused even within the same process, and its error
        // names the lock file.
        QVERIFY(!other.tryAcquire());
        QCOMPARE(other.errorString(),
            QStringLiteral("Another instance holds ") + owner.getLockFilePath());
    }

    void secondGuardWaitsForTheFirst_data()
    {
        QTest::addColumn<bool>("destroyFirst");
        QTest::addRow("first released") << false;
        QTest::addRow("first destroyed") << true;
    }

    void secondGuardWaitsForTheFirst()
    {
        QFETCH(bool, destroyFirst);

        const QString key = uniqueKey();
        auto first = std::make_unique<SingleInstanceGuard>(key, lockFolder.path());
        QVERIFY(first->tryAcquire());

        SingleInstanceGuard second(key, lockFolder.path());
        QVERIFY(!second.tryAcquire());
        // Being refused, twice, must not have taken the lock from the first.
        QVERIFY(!second.tryAcquire());
        // A short-lived guard is refused too; its destruction must leave the first guard's lock in
        // place for the checks below.
        QVERIFY(!SingleInstanceGuard(key, lockFolder.path()).tryAcquire());

        if (destroyFirst) {
            first.reset();
        } else {
            first->release();
        }

        // Once the first lets go, by release or by destruction, the waiting guard gets the lock
        // and a new one is refused again.
        QVERIFY(second.tryAcquire());
        SingleInstanceGuard third(key, lockFolder.path());
        QVERIFY(!third.tryAcquire());
    }

    void withoutAFolderNothingIsHeld()
    {
        // With no folder there is nowhere to put a lock file, so acquiring fails with an error.
        SingleInstanceGuard guard(uniqueKey(), QString());
        QVERIFY(!guard.tryAcquire());
        QVERIFY(!guard.errorString().isEmpty());
    }

    // Only a folder that nobody else can write into may hold the lock; a name that another
    // user took first in a shared folder is passed over, never taken over.
    void lockFolderIsTheUsersAlone_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("squat");
        QTest::addColumn<QString>("expected");

        QTest::addRow("runtime folder") << "private" << QString() << "runtime";
        QTest::addRow("no runtime folder") << "unset" << QString() << "temp";
        // Not owned by the user, so the guard falls back to tamarune-<uid> under the temporary
        // base.
        QTest::addRow("runtime folder of another user") << "foreign" << QString() << "temp";
        QTest::addRow("runtime folder others may write") << "open" << QString() << "temp";
        QTest::addRow("runtime folder is a link") << "link" << QString() << "temp";
        // The temporary name is already taken by another user, so the guard goes on to
        // .cache/tamarune under home.
        QTest::addRow("temporary folder made by another user") << "unset"
                                                               << "foreign"
                                                               << "home";
        QTest::addRow("temporary name is a link") << "unset"
                                                  << "link"
                                                  << "home";
        // A folder of the user's own that others may read is still used; the mode check below
        // needs it tightened.
        QTest::addRow("own temporary folder, left open") << "unset"
                                                         << "open"
                                                         << "temp";
    }

    void lockFolderIsTheUsersAlone()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, squat);
        QFETCH(QString, expected);
        // Only root can hand a folder to another user.
        if (::geteuid() != 0 && (runtime == "foreign" || squat == "foreign")) {
            QSKIP("giving a folder to another user needs root");
        }

        QTemporaryDir scene;
        QVERIFY(scene.isValid() && makeFolder(scene.path(), 0755));
        const QString elsewhere = scene.filePath(QStringLiteral("elsewhere"));
        const QString runtimeDir = scene.filePath(QStringLiteral("runtime"));
        const QString tempBase = scene.filePath(QStringLiteral("tmp"));
        const QString home = scene.filePath(QStringLiteral("home"));
        // The name lockFolderFor tries under the temporary base: tamarune- followed by the
        // effective user id.
        const QString tempFolder = tempBase + QStringLiteral("/tamarune-%1").arg(::geteuid());
        // The target of every link is writable by all, so following a link would end in a folder
        // that others can write to.
        QVERIFY(makeFolder(elsewhere, 0777));
        // A temporary base that is sticky and writable by all, as a shared temporary folder is.
        QVERIFY(makeFolder(tempBase, 01777) && makeFolder(home, 0755));

        if (runtime == "private") {
            QVERIFY(makeFolder(runtimeDir, 0700));
        } else if (runtime == "foreign") {
            QVERIFY(makeFolder(runtimeDir, 0700, nobody));
        } else if (runtime == "open") {
            QVERIFY(makeFolder(runtimeDir, 0777));
        } else if (runtime == "link") {
            QVERIFY(QFile::link(elsewhere, runtimeDir));
        }
        if (squat == "foreign") {
            QVERIFY(makeFolder(tempFolder, 0777, nobody));
        } else if (squat == "link") {
            QVERIFY(QFile::link(elsewhere, tempFolder));
        } else if (squat == "open") {
            QVERIFY(makeFolder(tempFolder, 0755));
        }

        // For the "unset" row the list holds one empty entry rather than being empty.
        const QStringList runtimeDirs { runtime == "unset" ? QString() : runtimeDir };
        QString error;
        const QString folder
            = SingleInstanceGuard::lockFolderFor(runtimeDirs, tempBase, home, &error);
        const QString expectedFolder = expected == "runtime"
            ? runtimeDir
            : (expected == "temp" ? tempFolder : home + QStringLiteral("/.cache/tamarune"));
        QCOMPARE(folder, expectedFolder);
        // Whichever folder is chosen, group and others end up with no access at all.
        QCOMPARE(modeOf(folder) & 077, mode_t(0));
        // What the other user made is left as it was.
        if (squat == "foreign") {
            QCOMPARE(modeOf(tempFolder), mode_t(0777));
        }
    }

    void noPrivateFolderIsAnError()
    {
        QTemporaryDir scene;
        const QString blocked = scene.filePath(QStringLiteral("file"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString error;
        // The temporary base and home are both a plain file, so no folder can be made: the result
        // is empty and the error starts with a fixed prefix.
        QCOMPARE(SingleInstanceGuard::lockFolderFor({}, blocked, blocked, &error), QString());
        QVERIFY2(error.startsWith(QStringLiteral("No private folder for the instance lock: ")),
            qPrintable(error));
    }

private:
    // Each call gives a new key, so no two tests share a lock.
    QString uniqueKey() { return QStringLiteral("TamaruneGuardTest_%1").arg(++keyCount); }

    QTemporaryDir lockFolder;
    int keyCount = 0;
};

QTEST_GUILESS_MAIN(TestSingleInstanceGuard)
#include "tst_SingleInstanceGuard.moc"
