/*
 * Tests SingleInstanceGuard inside one process. It covers how the instance key is built from USER
 * or USERNAME, and that the guard's two system keys are SHA-1 hashes of the key plus a fixed
 * suffix. It also checks how acquiring, releasing and destroying guards decides which guard counts
 * as the running instance. cleanup restores USER and USERNAME after each test, and every key a
 * test uses comes from uniqueKey and goes into usedKeys so cleanup can remove its leftover lock
 * semaphore.
 */
#include "SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSystemSemaphore>
#include <QtTest>

#include <memory>

namespace {

// Lower-case hex of the SHA-1 of the text's UTF-8 bytes, always 40 characters, the form hashedKeys
// expects from the guard.
QString sha1Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// A null array unsets the variable while an empty one sets it to empty, so the data rows can tell
// an unset USER from an empty one.
void setOrUnset(const char *name, const QByteArray &value)
{
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}

} // namespace

class TestSingleInstanceGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // qgetenv gives a null array for an unset variable, which setOrUnset turns back into unset
        // in cleanup.
        savedUser = qgetenv("USER");
        savedUserName = qgetenv("USERNAME");
    }

    void cleanup()
    {
        setOrUnset("USER", savedUser);
        setOrUnset("USERNAME", savedUserName);
        // A guard leaves its key's lock semaphore in the system on purpose; these keys are ours.
        for (const QString &key : qAsConst(usedKeys)) {
            // Opening each used key's lock semaphore in Create mode with count 1 and dropping the
            // object at once is the cleanup; the name is the same hash the guard uses, as
            // hashedKeys checks.
            QSystemSemaphore lock(
                sha1Hex(key + QStringLiteral("_memLockKey")), 1, QSystemSemaphore::Create);
        }
        usedKeys.clear();
    }

    void keyForCurrentUser_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("userName");
        QTest::addColumn<QString>("expectedKey");

        // Default-constructed and therefore null, meaning unset, unlike the empty QByteArray("")
        // row.
        const QByteArray unset;
        // The rows expect USER to be used whenever it is non-empty, an empty USER to fall through
        // to USERNAME, and spaces to be dropped, so Ann Lee and AnnLee give the same key.
        QTest::addRow("USER") << QByteArray("ann") << unset << QStringLiteral("Tamarune_ann");
        QTest::addRow("USER with spaces")
            << QByteArray("Ann Lee") << unset << QStringLiteral("Tamarune_AnnLee");
        QTest::addRow("USER without spaces, same key")
            << QByteArray("AnnLee") << unset << QStringLiteral("Tamarune_AnnLee");
        QTest::addRow("USER wins over USERNAME")
            << QByteArray("ann") << QByteArray("bob") << QStringLiteral("Tamarune_ann");
        QTest::addRow("USER empty, USERNAME")
            << QByteArray("") << QByteArray("Bob Ray") << QStringLiteral("Tamarune_BobRay");
        QTest::addRow("USER unset, USERNAME")
            << unset << QByteArray("bob") << QStringLiteral("Tamarune_bob");
        QTest::addRow("both unset") << unset << unset << QStringLiteral("Tamarune_");
    }

    void keyForCurrentUser()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, userName);
        QFETCH(QString, expectedKey);

        setOrUnset("USER", user);
        setOrUnset("USERNAME", userName);
        QCOMPARE(SingleInstanceGuard::instanceKeyForCurrentUser(), expectedKey);
    }

    void hashedKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addRow("ASCII") << uniqueKey(QStringLiteral("Tamarune_ann"));
        // UTF-8 bytes: Latin-1 or UTF-16 would hash differently.
        QTest::addRow("non-ASCII") << uniqueKey(QStringLiteral("Tamarune_Zo\u00eb\u6771"));
    }

    void hashedKeys()
    {
        QFETCH(QString, key);
        usedKeys << key;

        const SingleInstanceGuard guard(key);
        const QRegularExpression lowerHex40(QStringLiteral("^[0-9a-f]{40}$"));
        QVERIFY2(
            lowerHex40.match(guard.getMemLockKey()).hasMatch(), qPrintable(guard.getMemLockKey()));
        QVERIFY2(lowerHex40.match(guard.getSharedMemKey()).hasMatch(),
            qPrintable(guard.getSharedMemKey()));
        QCOMPARE(guard.getMemLockKey(), sha1Hex(key + QStringLiteral("_memLockKey")));
        QCOMPARE(guard.getSharedMemKey(), sha1Hex(key + QStringLiteral("_sharedmemKey")));
    }

    void ownerIsNotAnotherInstance()
    {
        const QString key = uniqueKey(QStringLiteral("TamaruneGuardTest"));
        usedKeys << key;
        SingleInstanceGuard owner(key);
        // Before tryAcquire nobody holds the key, and afterwards the holder does not count itself
        // as another instance.
        QVERIFY(!owner.isAnotherInstanceRunning());
        QVERIFY(owner.tryAcquire());
        QVERIFY(!owner.isAnotherInstanceRunning());

        // Asking again must not give the instance away.
        QVERIFY(owner.tryAcquire());
        // A fresh guard on the same key still sees the owner, so the repeated tryAcquire kept the
        // claim.
        SingleInstanceGuard other(key);
        QVERIFY(other.isAnotherInstanceRunning());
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

        const QString key = uniqueKey(QStringLiteral("TamaruneGuardTest"));
        usedKeys << key;
        auto first = std::make_unique<SingleInstanceGuard>(key);
        QVERIFY(first->tryAcquire());

        SingleInstanceGuard second(key);
        QVERIFY(second.isAnotherInstanceRunning());
        QVERIFY(!second.tryAcquire());
        // A refused guard must not have taken the segment down with it.
        QVERIFY(second.isAnotherInstanceRunning());
        QVERIFY(!first->isAnotherInstanceRunning());

        // Both ways of ending the first guard, release() and its destructor, must free the key for
        // the second.
        if (destroyFirst) {
            first.reset();
        } else {
            first->release();
        }

        QVERIFY(!second.isAnotherInstanceRunning());
        QVERIFY(second.tryAcquire());
        SingleInstanceGuard third(key);
        // The second guard, now the owner, refuses a third exactly as the first did.
        QVERIFY(third.isAnotherInstanceRunning());
        QVERIFY(!third.tryAcquire());
    }

private:
    // With the pid, so neither a parallel run nor a real running Tamarune shares the key.
    QString uniqueKey(const QString &base)
    {
        // For base TamaruneGuardTest, pid 4242 and the third key, this gives
        // TamaruneGuardTest_4242_3; keyCount is pre-incremented, so the first key ends in _1.
        return base
            + QStringLiteral("_%1_%2").arg(QCoreApplication::applicationPid()).arg(++keyCount);
    }

    QByteArray savedUser;
    QByteArray savedUserName;
    QStringList usedKeys;
    int keyCount = 0;
};

QTEST_GUILESS_MAIN(TestSingleInstanceGuard)
#include "tst_SingleInstanceGuard.moc"
