// The publisher's tool run as a real program: its keys, packages and manifests are checked
// with the library the program and the installer verify updates with.

#include "FileContent.h"
#include "Update/ReleaseFile.h"
#include "Update/UpdatePackage.h"
#include "Update/UpdateSignature.h"

#include "Common/Version.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using Common::Version;
using Update::ReleaseFile;
using Update::UpdatePackage;
using Update::UpdatePackageEntry;
using Update::UpdateSignature;

namespace {

// exitCode is -1 when the tool did not end normally within a minute. output holds both streams.
struct ToolRun
{
    int exitCode = -1;
    QByteArray output;
};

// Runs the tool at RELEASE_TOOL. Standard error is appended after standard output, so a failing
// run's message is always in output.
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

// A release after the one built here, with no part the same as another's.
Version nextVersion()
{
    Version next = Version::current();
    ++next.fix;
    next.hotfix = 7;
    return next;
}

// Reads the version that the package's release file records. On failure the reason is logged as a
// warning and version is returned as it stands, for the caller's comparison to reject.
Version versionIn(const QString &package)
{
    Version version;
    QString error;
    if (!ReleaseFile::read(FileContent::read(package), version, error)) {
        qWarning() << error;
    }
    return version;
}

// False if either writing the file or setting its permissions fails.
bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    return FileContent::write(path, content) && QFile::setPermissions(path, permissions);
}

} // namespace

class TamaruneReleaseTest : public QObject
{
    Q_OBJECT

private:
    // One scratch folder for the whole test case. makePrefix rewrites the same prefix in it on
    // every call.
    QTemporaryDir dir;
    QString at(const QString &relative) const { return dir.filePath(relative); }

    // Builds an install prefix with two executables, a plugin, and a desktop entry outside bin,
    // and returns its path. The round-trip test expects only bin's contents in a package: 0755 for
    // executables and folders, 0644 for plain files.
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

    // Follows the publisher's whole path. keygen stores a secret and prints the public key. pack
    // builds a package from a prefix. manifest signs the package and writes update-linux.json next
    // to it. Each result is checked with the library's own functions.
    void keygenPackManifestRoundTrip()
    {
        const QString secretPath = at("release.key");
        const ToolRun keygen = runTool({ "keygen", secretPath });
        QCOMPARE(keygen.exitCode, 0);
        // Trimmed so that a trailing newline in the file or the output does not affect the
        // comparison.
        const QByteArray secret = FileContent::read(secretPath).trimmed();
        const QByteArray publicKey = keygen.output.trimmed();
        // The printed public key must be the one derived from the stored secret.
        QCOMPARE(UpdateSignature::publicKeyFor(secret), publicKey);
        struct stat status
        {
        };
        QCOMPARE(::stat(QFile::encodeName(secretPath).constData(), &status), 0);
        // Only the owner may read or write the secret.
        QCOMPARE(status.st_mode & 0777, 0600u);
        // A second keygen never overwrites the secret a publisher signs with.
        QCOMPARE(runTool({ "keygen", secretPath }).exitCode, 1);
        QCOMPARE(FileContent::read(secretPath).trimmed(), secret);

        const Version next = nextVersion();
        const QString package = at("out/tamarune-next.tar.gz");
        QDir().mkpath(at("out"));
        // Without a version, the tool's own: that of the build it came with.
        QCOMPARE(runTool({ "pack", makePrefix(), package }).exitCode, 0);
        // The version is read back from the package itself, not from the tool's output.
        QCOMPARE(versionIn(package), Version::current());
        QCOMPARE(runTool({ "pack", makePrefix(), package, next.toString() }).exitCode, 0);
        QCOMPARE(versionIn(package), next);
        QVector<UpdatePackageEntry> entries;
        QString error;
        QVERIFY2(
            UpdatePackage::list(FileContent::read(package), entries, error), qPrintable(error));
        QMap<QString, int> permissions;
        for (const UpdatePackageEntry &entry : entries) {
            permissions.insert(entry.path, entry.permissions);
        }
        // Paths are relative to bin, and the release file that pack adds is included. Nothing
        // under share appears.
        const QMap<QString, int> expected { { "hatchkit", 0755 }, { "plugins", 0755 },
            { "plugins/libx.so", 0644 }, { "tamarune", 0755 }, { ReleaseFile::fileName(), 0644 } };
        QCOMPARE(permissions, expected);

        const ToolRun manifestRun = runTool({ "manifest", package, secretPath, next.toString(),
            "https://updates.example/tamarune/" });
        QVERIFY2(manifestRun.exitCode == 0, manifestRun.output.constData());
        const QJsonObject manifest
            = QJsonDocument::fromJson(FileContent::read(at("out/update-linux.json"))).object();
        QCOMPARE(manifest.value("major_version").toInt(-1), next.major);
        QCOMPARE(manifest.value("minor_version").toInt(-1), next.minor);
        QCOMPARE(manifest.value("fix_version").toInt(-1), next.fix);
        QCOMPARE(manifest.value("hotfix_version").toInt(-1), next.hotfix);
        // The link is the given base address with the package's file name appended.
        QCOMPARE(manifest.value("update_link").toString(),
            QStringLiteral("https://updates.example/tamarune/tamarune-next.tar.gz"));
        const QString checksum = QString::fromLatin1(
            QCryptographicHash::hash(FileContent::read(package), QCryptographicHash::Sha1).toHex());
        // checksum is the hex SHA-1 of the package bytes, and the library's file hash must give
        // the same text.
        QCOMPARE(manifest.value("checksum").toString(), checksum);
        QCOMPARE(UpdatePackage::fileSha1(package), checksum);

        const QByteArray signature = manifest.value("signature").toString().toLatin1();
        QVERIFY(UpdateSignature::verifyFile(package, signature, publicKey));
        QByteArray otherPublic;
        QByteArray otherSecret;
        QVERIFY(UpdateSignature::generateKeyPair(otherPublic, otherSecret));
        // Each refused check logs this warning once. ignoreMessage keeps it out of the test log
        // and registers it as expected.
        QTest::ignoreMessage(QtWarningMsg, "Update signature does not verify");
        QVERIFY(!UpdateSignature::verifyFile(package, signature, otherPublic));
        QTest::ignoreMessage(QtWarningMsg, "Update signature does not verify");
        // One extra byte after the package is enough to break the signature.
        QVERIFY(!UpdateSignature::verify(FileContent::read(package) + "x", signature, publicKey));
    }

    // The file check hashes in chunks, on its own arithmetic; the one-shot check is libsodium's.
    void fileCheckAgreesWithTheOneShotCheck_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<bool>("verifies");
        // An empty file, so the file check reads nothing before it finishes.
        QTest::addRow("empty") << 0 << "" << true;
        // 1536 KiB, that is 1572864 bytes.
        QTest::addRow("a chunk and a half") << 1536 * 1024 << "" << true;
        QTest::addRow("last byte changed") << 1536 * 1024 << "data" << false;
        // sign's output decodes to 64 bytes. The rows below spoil byte 3 of the first half (R) or
        // byte 40 of the second half (S).
        QTest::addRow("R changed") << 4096 << "R" << false;
        QTest::addRow("S changed") << 4096 << "S" << false;
        QTest::addRow("S plus the group order") << 4096 << "S+L" << false;
        QTest::addRow("R the identity, S zero") << 4096 << "identity" << false;
        QTest::addRow("another key") << 4096 << "key" << false;
    }

    // Signs a generated buffer with a fresh key pair and spoils one part as the row says. Then the
    // in-memory check and the file check must both give the row's answer.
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
            // A fixed pattern, the same on every run. For example, i = 300 gives 2100 + 1 = 2101,
            // stored as 2101 mod 256 = 53.
            data[i] = char(i * 7 + i / 251);
        }
        QByteArray signature = QByteArray::fromBase64(UpdateSignature::sign(data, secretKey));
        QCOMPARE(signature.size(), 64);
        if (tampering == "data") {
            // Flips the lowest bit of the last byte. The empty row never comes here, because its
            // tampering is empty.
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
            // Adds the 32-byte little-endian value to bytes 32 to 63 one byte at a time, carrying
            // into the next. A carry out of the top byte is dropped.
            int carry = 0;
            for (int i = 0; i < 32; ++i) {
                const int sum = static_cast<unsigned char>(signature.at(32 + i)) + order[i] + carry;
                signature[32 + i] = char(sum & 0xff);
                carry = sum >> 8;
            }
        } else if (tampering == "identity") {
            // All zero except byte 0, which the row's name calls R the identity and S zero.
            signature.fill('\0');
            signature[0] = 1;
        } else if (tampering == "key") {
            QByteArray otherSecret;
            // Replaces publicKey with the key of a new pair, so the signature is checked against a
            // key that did not make it.
            QVERIFY(UpdateSignature::generateKeyPair(publicKey, otherSecret));
        }
        // One file per data tag, so rows never read each other's data.
        const QString path = at(QStringLiteral("signed-%1").arg(QTest::currentDataTag()));
        QVERIFY(FileContent::write(path, data));
        const QByteArray signatureText = signature.toBase64();
        // Two checks are refused, and each logs the warning once.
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
        // A one-file folder packed by the library, whose bytes are then signed in memory.
        QVERIFY(FileContent::write(at(QStringLiteral("cancelled/tamarune")), "#!/bin/sh\n"));
        QString error;
        QVERIFY2(UpdatePackage::create(at(QStringLiteral("cancelled")), package, error),
            qPrintable(error));
        const QByteArray content = FileContent::read(package);
        const QByteArray signature = UpdateSignature::sign(content, secretKey);
        // The callbacks answer whether to stop: cancelled always says yes, running never does.
        const auto cancelled = [] {
            return true;
        };
        const auto running = [] {
            return false;
        };

        // Each function runs once with running and once with cancelled. Success with the first and
        // failure with the second puts the failure down to the cancel alone.
        QVERIFY(!UpdatePackage::fileSha1(package, running).isEmpty());
        QVERIFY(UpdatePackage::fileSha1(package, cancelled).isEmpty());
        QVERIFY(UpdateSignature::verifyFile(package, signature, publicKey, running));
        QVERIFY(!UpdateSignature::verifyFile(package, signature, publicKey, cancelled));
        QVector<UpdatePackageEntry> entries;
        QVERIFY(UpdatePackage::list(content, entries, error, running));
        QVERIFY(!UpdatePackage::list(content, entries, error, cancelled));
    }

    // Without TAMARUNE_UPDATE_KEY the built-in key is used, and a signature from a fresh key is
    // refused. With the variable set to the fresh public key, the same signature verifies.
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
        // Unset, so that the tests after this one see the built-in key again.
        qunsetenv("TAMARUNE_UPDATE_KEY");
    }

    // Each @NAME@ placeholder stands for a file that refusesWhatWouldNotInstall makes for every
    // row.
    void refusesWhatWouldNotInstall_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("not a web address") << QStringList { "manifest", "@PACKAGE@", "@KEY@",
            "@VERSION@", "ftp://updates.example/" };
        QTest::addRow("address with a query") << QStringList { "manifest", "@PACKAGE@", "@KEY@",
            "@VERSION@", "https://updates.example/p.tar.gz?x=1" };
        // The package is given where the secret key belongs.
        QTest::addRow("not a key") << QStringList { "manifest", "@PACKAGE@", "@PACKAGE@",
            "@VERSION@", "https://updates.example/" };
        // The key file is given where the package belongs.
        QTest::addRow("not a package") << QStringList { "manifest", "@KEY@", "@KEY@", "@VERSION@",
            "https://updates.example/" };
        // The manifest's version is not signed; the package's is, and they must agree.
        QTest::addRow("not the package's version") << QStringList { "manifest", "@PACKAGE@",
            "@KEY@", "@CURRENT@", "https://updates.example/" };
        // A package made by the library directly from bin, without the tool's release file.
        QTest::addRow("a package without its version") << QStringList { "manifest", "@BARE@",
            "@KEY@", "@VERSION@", "https://updates.example/" };
        // A folder whose bin holds a relative link up into linked/lib, outside what is packed.
        QTest::addRow("link leading out of the folder")
            << QStringList { "pack", "@LINKED@", "@OUT@" };
        // The output path lies inside the folder being packed.
        QTest::addRow("package inside what it packs")
            << QStringList { "pack", "@PREFIX@", "@PREFIX@/bin/p.tar.gz" };
        QTest::addRow("unknown command") << QStringList { "publish" };
    }

    // Prepares a key, a versioned package, a bare package and a folder with an outward link. It
    // puts them into the row's arguments and requires the tool to fail with a message and leave no
    // manifest or package behind.
    void refusesWhatWouldNotInstall()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir scene;
        const QString key = scene.filePath("release.key");
        const QString package = scene.filePath("p.tar.gz");
        QCOMPARE(runTool({ "keygen", key }).exitCode, 0);
        QCOMPARE(runTool({ "pack", makePrefix(), package, nextVersion().toString() }).exitCode, 0);
        // Signed packages of their own, as older tools made them.
        const QString bare = scene.filePath("bare.tar.gz");
        QString error;
        QVERIFY2(UpdatePackage::create(at("prefix/bin"), bare, error), qPrintable(error));
        const QString linked = scene.filePath("linked");
        QVERIFY(QDir().mkpath(linked + "/bin"));
        QVERIFY(::symlink("../lib/libx.so", QFile::encodeName(linked + "/bin/libx.so")) == 0);
        // Each argument gets every replacement, so one argument may hold a placeholder inside a
        // longer path.
        for (QString &argument : arguments) {
            argument.replace("@PACKAGE@", package)
                .replace("@KEY@", key)
                .replace("@LINKED@", linked)
                .replace("@PREFIX@", at("prefix"))
                .replace("@OUT@", scene.filePath("out.tar.gz"))
                .replace("@BARE@", bare)
                .replace("@VERSION@", nextVersion().toString())
                .replace("@CURRENT@", Version::current().toString());
        }

        const ToolRun run = runTool(arguments);

        QVERIFY2(run.exitCode != 0, run.output.constData());
        QVERIFY(!run.output.isEmpty());
        // No file that a refused command could have written may exist, whichever of the three
        // places it would go.
        QVERIFY(!QFile::exists(scene.filePath("update-linux.json")));
        QVERIFY(!QFile::exists(scene.filePath("out.tar.gz")));
        QVERIFY(!QFile::exists(at("prefix/bin/p.tar.gz")));
    }

    // Only the form the program reads, so that a release is never published under a version
    // the program would read otherwise or refuse.
    void readsOnlyPlainVersions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("four parts") << "1.0.2.0" << true;
        QTest::addRow("three parts, hotfix 0") << "1.0.2" << true;
        // 9999 is accepted in every part.
        QTest::addRow("9999 is the largest part") << "9999.9999.9999.9999" << true;
        QTest::addRow("a part above 9999") << "1.0.10000.0" << false;
        QTest::addRow("leading space") << " 1.0.2.0" << false;
        QTest::addRow("trailing newline") << "1.0.2.0\n" << false;
        QTest::addRow("plus sign") << "1.0.+2.0" << false;
        QTest::addRow("minus sign") << "1.0.-2.0" << false;
        // Leading zeros are refused, so each version has a single written form.
        QTest::addRow("leading zeros") << "01.00.02.00" << false;
        QTest::addRow("empty part") << "1..2.0" << false;
        QTest::addRow("two parts") << "1.0" << false;
        QTest::addRow("five parts") << "1.0.2.0.0" << false;
        QTest::addRow("letters") << "1.0.2a.0" << false;
        // U+0662 is a decimal digit outside ASCII, and only ASCII digits are accepted.
        QTest::addRow("other digits") << QStringLiteral("1.0.%1.0").arg(QChar(0x0662)) << false;
    }

    // The tool's pack and Version::parse must accept exactly the same strings. For a refused
    // string, writing a manifest under that version must fail too.
    void readsOnlyPlainVersions()
    {
        QFETCH(QString, version);
        QFETCH(bool, accepted);
        QTemporaryDir scene;
        const QString key = scene.filePath("release.key");
        QCOMPARE(runTool({ "keygen", key }).exitCode, 0);
        const QString package = scene.filePath("p.tar.gz");

        const ToolRun pack = runTool({ "pack", makePrefix(), package, version });
        // A refused version makes pack exit with 1 and write no package.
        QCOMPARE(pack.exitCode, accepted ? 0 : 1);
        QCOMPARE(QFile::exists(package), accepted);
        Version parsed;
        QCOMPARE(Version::parse(version, parsed), accepted);

        // The manifest of a package of the plain version, under the version as given.
        if (!accepted) {
            // Repacks under a plain version, so the manifest step has a valid package and can fail
            // only on the version string given.
            QCOMPARE(runTool({ "pack", makePrefix(), package, "1.0.2.0" }).exitCode, 0);
        }
        const ToolRun manifest
            = runTool({ "manifest", package, key, version, "https://updates.example/" });
        QVERIFY2(manifest.exitCode == (accepted ? 0 : 1), manifest.output.constData());
        QCOMPARE(QFile::exists(scene.filePath("update-linux.json")), accepted);
        if (accepted) {
            // A three-part string reads back equal to its parsed form, so "1.0.2" matches a
            // package at 1.0.2 with hotfix 0.
            QCOMPARE(versionIn(package), parsed);
        }
    }
};

QTEST_GUILESS_MAIN(TamaruneReleaseTest)

#include "tst_TamaruneRelease.moc"
