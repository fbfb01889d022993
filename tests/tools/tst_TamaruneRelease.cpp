// The publisher's tool run as a real program: its keys, packages and manifests are checked
// with the library the program and the installer verify updates with.

#include "FileContent.h"
#include "Update/UpdatePackage.h"
#include "Update/UpdateSignature.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using Update::UpdatePackage;
using Update::UpdatePackageEntry;
using Update::UpdateSignature;

namespace {

struct ToolRun
{
    int exitCode = -1;
    QByteArray output;
};

ToolRun runTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(RELEASE_TOOL), arguments);
    ToolRun run;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.output = process.readAllStandardOutput() + process.readAllStandardError();
    return run;
}

bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    return FileContent::write(path, content) && QFile::setPermissions(path, permissions);
}

} // namespace

class TamaruneReleaseTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString at(const QString &relative) const { return dir.filePath(relative); }

    QString makePrefix()
    {
        const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        const auto plain
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        writeFile(at("prefix/bin/tamarune"), "program", executable);
        writeFile(at("prefix/bin/hatchkit"), "installer", executable);
        writeFile(at("prefix/bin/plugins/libx.so"), "plugin", plain);
        // What `cmake --install` puts elsewhere is not part of the package.
        writeFile(at("prefix/share/applications/tamarune.desktop"), "entry", plain);
        return at("prefix");
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void keygenPackManifestRoundTrip()
    {
        const QString secretPath = at("release.key");
        const ToolRun keygen = runTool({ "keygen", secretPath });
        QCOMPARE(keygen.exitCode, 0);
        const QByteArray secret = FileContent::read(secretPath).trimmed();
        const QByteArray publicKey = keygen.output.trimmed();
        QCOMPARE(UpdateSignature::publicKeyFor(secret), publicKey);
        struct stat status
        {
        };
        QCOMPARE(::stat(QFile::encodeName(secretPath).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0600u);
        // A second keygen never overwrites the secret a publisher signs with.
        QCOMPARE(runTool({ "keygen", secretPath }).exitCode, 1);
        QCOMPARE(FileContent::read(secretPath).trimmed(), secret);

        const QString package = at("out/tamarune-1.0.2.0.tar.gz");
        QDir().mkpath(at("out"));
        QCOMPARE(runTool({ "pack", makePrefix(), package }).exitCode, 0);
        QVector<UpdatePackageEntry> entries;
        QString error;
        QVERIFY2(
            UpdatePackage::list(FileContent::read(package), entries, error), qPrintable(error));
        QMap<QString, int> permissions;
        for (const UpdatePackageEntry &entry : entries) {
            permissions.insert(entry.path, entry.permissions);
        }
        const QMap<QString, int> expected { { "hatchkit", 0755 }, { "plugins", 0755 },
            { "plugins/libx.so", 0644 }, { "tamarune", 0755 } };
        QCOMPARE(permissions, expected);

        const ToolRun manifestRun = runTool(
            { "manifest", package, secretPath, "1.0.2.0", "https://updates.example/tamarune/" });
        QVERIFY2(manifestRun.exitCode == 0, manifestRun.output.constData());
        const QJsonObject manifest
            = QJsonDocument::fromJson(FileContent::read(at("out/update-linux.json"))).object();
        QCOMPARE(manifest.value("major_version").toInt(-1), 1);
        QCOMPARE(manifest.value("minor_version").toInt(-1), 0);
        QCOMPARE(manifest.value("fix_version").toInt(-1), 2);
        QCOMPARE(manifest.value("hotfix_version").toInt(-1), 0);
        QCOMPARE(manifest.value("update_link").toString(),
            QStringLiteral("https://updates.example/tamarune/tamarune-1.0.2.0.tar.gz"));
        const QString checksum = QString::fromLatin1(
            QCryptographicHash::hash(FileContent::read(package), QCryptographicHash::Sha1).toHex());
        QCOMPARE(manifest.value("checksum").toString(), checksum);
        QCOMPARE(UpdatePackage::fileSha1(package), checksum);

        const QByteArray signature = manifest.value("signature").toString().toLatin1();
        QVERIFY(UpdateSignature::verifyFile(package, signature, publicKey));
        QByteArray otherPublic;
        QByteArray otherSecret;
        QVERIFY(UpdateSignature::generateKeyPair(otherPublic, otherSecret));
        QTest::ignoreMessage(QtWarningMsg, "Update signature does not verify");
        QVERIFY(!UpdateSignature::verifyFile(package, signature, otherPublic));
        QTest::ignoreMessage(QtWarningMsg, "Update signature does not verify");
        QVERIFY(!UpdateSignature::verify(FileContent::read(package) + "x", signature, publicKey));
    }

    // The file check hashes in chunks, on its own arithmetic; the one-shot check is libsodium's.
    void fileCheckAgreesWithTheOneShotCheck_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<bool>("verifies");
        QTest::addRow("empty") << 0 << "" << true;
        QTest::addRow("a chunk and a half") << 1536 * 1024 << "" << true;
        QTest::addRow("last byte changed") << 1536 * 1024 << "data" << false;
        QTest::addRow("R changed") << 4096 << "R" << false;
        QTest::addRow("S changed") << 4096 << "S" << false;
        QTest::addRow("S plus the group order") << 4096 << "S+L" << false;
        QTest::addRow("R the identity, S zero") << 4096 << "identity" << false;
        QTest::addRow("another key") << 4096 << "key" << false;
    }

    void fileCheckAgreesWithTheOneShotCheck()
    {
        QFETCH(int, size);
        QFETCH(QString, tampering);
        QFETCH(bool, verifies);
        QByteArray publicKey;
        QByteArray secretKey;
        QVERIFY(UpdateSignature::generateKeyPair(publicKey, secretKey));
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i) {
            data[i] = char(i * 7 + i / 251);
        }
        QByteArray signature = QByteArray::fromBase64(UpdateSignature::sign(data, secretKey));
        QCOMPARE(signature.size(), 64);
        if (tampering == "data") {
            data[size - 1] = char(data.at(size - 1) ^ 1);
        } else if (tampering == "R") {
            signature[3] = char(signature.at(3) ^ 1);
        } else if (tampering == "S") {
            signature[40] = char(signature.at(40) ^ 1);
        } else if (tampering == "S+L") {
            // The same point, so only a check that S is reduced refuses it.
            const unsigned char order[32]
                = { 0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde,
                      0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10 };
            int carry = 0;
            for (int i = 0; i < 32; ++i) {
                const int sum = static_cast<unsigned char>(signature.at(32 + i)) + order[i] + carry;
                signature[32 + i] = char(sum & 0xff);
                carry = sum >> 8;
            }
        } else if (tampering == "identity") {
            signature.fill('\0');
            signature[0] = 1;
        } else if (tampering == "key") {
            QByteArray otherSecret;
            QVERIFY(UpdateSignature::generateKeyPair(publicKey, otherSecret));
        }
        const QString path = at(QStringLiteral("signed-%1").arg(QTest::currentDataTag()));
        QVERIFY(FileContent::write(path, data));
        const QByteArray signatureText = signature.toBase64();
        if (!verifies) {
            QTest::ignoreMessage(QtWarningMsg, "Update signature does not verify");
            QTest::ignoreMessage(QtWarningMsg, "Update signature does not verify");
        }
        QCOMPARE(UpdateSignature::verify(data, signatureText, publicKey), verifies);
        QCOMPARE(UpdateSignature::verifyFile(path, signatureText, publicKey), verifies);
    }

    // A cancel set before any chunk: nothing verifies, and nothing is reported as refused.
    void cancelledChecksFail()
    {
        QByteArray publicKey;
        QByteArray secretKey;
        QVERIFY(UpdateSignature::generateKeyPair(publicKey, secretKey));
        const QString package = at(QStringLiteral("cancelled.tar.gz"));
        QVERIFY(FileContent::write(at(QStringLiteral("cancelled/tamarune")), "#!/bin/sh\n"));
        QString error;
        QVERIFY2(UpdatePackage::create(at(QStringLiteral("cancelled")), package, error),
            qPrintable(error));
        const QByteArray content = FileContent::read(package);
        const QByteArray signature = UpdateSignature::sign(content, secretKey);
        const auto cancelled = [] {
            return true;
        };
        const auto running = [] {
            return false;
        };

        QVERIFY(!UpdatePackage::fileSha1(package, running).isEmpty());
        QVERIFY(UpdatePackage::fileSha1(package, cancelled).isEmpty());
        QVERIFY(UpdateSignature::verifyFile(package, signature, publicKey, running));
        QVERIFY(!UpdateSignature::verifyFile(package, signature, publicKey, cancelled));
        QVector<UpdatePackageEntry> entries;
        QVERIFY(UpdatePackage::list(content, entries, error, running));
        QVERIFY(!UpdatePackage::list(content, entries, error, cancelled));
    }

    void keyFromTheEnvironment()
    {
        QByteArray publicKey;
        QByteArray secret;
        QVERIFY(UpdateSignature::generateKeyPair(publicKey, secret));
        const QByteArray signature = UpdateSignature::sign("package", secret);
        QCOMPARE(UpdateSignature::publicKey(), UpdateSignature::builtInPublicKey());
        QTest::ignoreMessage(QtWarningMsg, "Update signature does not verify");
        QVERIFY(!UpdateSignature::verify("package", signature));
        qputenv("TAMARUNE_UPDATE_KEY", publicKey);
        QVERIFY(UpdateSignature::verify("package", signature));
        qunsetenv("TAMARUNE_UPDATE_KEY");
    }

    void refusesWhatWouldNotInstall_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("version with two parts")
            << QStringList { "manifest", "@PACKAGE@", "@KEY@", "1.0", "https://updates.example/" };
        QTest::addRow("not a web address") << QStringList { "manifest", "@PACKAGE@", "@KEY@",
            "1.0.2.0", "ftp://updates.example/" };
        QTest::addRow("address with a query") << QStringList { "manifest", "@PACKAGE@", "@KEY@",
            "1.0.2.0", "https://updates.example/p.tar.gz?x=1" };
        QTest::addRow("not a key") << QStringList { "manifest", "@PACKAGE@", "@PACKAGE@", "1.0.2.0",
            "https://updates.example/" };
        QTest::addRow("not a package")
            << QStringList { "manifest", "@KEY@", "@KEY@", "1.0.2.0", "https://updates.example/" };
        QTest::addRow("link leading out of the folder")
            << QStringList { "pack", "@LINKED@", "@OUT@" };
        QTest::addRow("package inside what it packs")
            << QStringList { "pack", "@PREFIX@", "@PREFIX@/bin/p.tar.gz" };
        QTest::addRow("unknown command") << QStringList { "publish" };
    }

    void refusesWhatWouldNotInstall()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir scene;
        const QString key = scene.filePath("release.key");
        const QString package = scene.filePath("p.tar.gz");
        QCOMPARE(runTool({ "keygen", key }).exitCode, 0);
        QCOMPARE(runTool({ "pack", makePrefix(), package }).exitCode, 0);
        const QString linked = scene.filePath("linked");
        QVERIFY(QDir().mkpath(linked + "/bin"));
        QVERIFY(::symlink("../lib/libx.so", QFile::encodeName(linked + "/bin/libx.so")) == 0);
        for (QString &argument : arguments) {
            argument.replace("@PACKAGE@", package)
                .replace("@KEY@", key)
                .replace("@LINKED@", linked)
                .replace("@PREFIX@", at("prefix"))
                .replace("@OUT@", scene.filePath("out.tar.gz"));
        }

        const ToolRun run = runTool(arguments);

        QVERIFY2(run.exitCode != 0, run.output.constData());
        QVERIFY(!run.output.isEmpty());
        QVERIFY(!QFile::exists(scene.filePath("update-linux.json")));
        QVERIFY(!QFile::exists(scene.filePath("out.tar.gz")));
        QVERIFY(!QFile::exists(at("prefix/bin/p.tar.gz")));
    }
};

QTEST_GUILESS_MAIN(TamaruneReleaseTest)

#include "tst_TamaruneRelease.moc"
