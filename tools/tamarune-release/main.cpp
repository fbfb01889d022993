// tamarune-release: what a publisher needs to serve Tamarune updates from a static web host.

#include "Update/ReleaseFile.h"
#include "Update/UpdatePackage.h"
#include "Update/UpdateSignature.h"

#include "Common/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

using Common::Version;
using Update::ReleaseFile;
using Update::UpdatePackage;
using Update::UpdateSignature;

namespace {

const char usage[] = R"(usage:
  tamarune-release keygen SECRET-KEY-FILE
      Makes an Ed25519 key pair, writes the secret key to a new file readable only by you and
      prints the public key (base64). Build Tamarune with -DTAMARUNE_UPDATE_PUBLIC_KEY=<it>.
  tamarune-release pack PREFIX PACKAGE [VERSION]
      Packs PREFIX/bin, as `cmake --install build --prefix PREFIX` laid it out, into the
      .tar.gz update package PACKAGE, with a file tamarune-release.json naming its version
      (default: this tool's own, that of the build it came from).
  tamarune-release manifest PACKAGE SECRET-KEY-FILE VERSION URL [MANIFEST]
      Signs PACKAGE and writes the update manifest (default: update-linux.json beside the
      package) for version VERSION, which must be the one the package names, with URL as the
      package's download address; a URL ending in "/" is the folder the package will be
      served from.
VERSION reads major.minor.fix.hotfix (or major.minor.fix), each part a number from 0 to 9999
without leading zeros, as the program reads it.
Exit codes: 0 done, 1 failed, 2 bad command line.
)";

// One stream on stderr, built on first use and shared by every call to fail and by the usage text,
// so error output goes through a single buffer; Qt::endl flushes it.
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Returns exit code 1, so callers can write "return fail(...)" and hand the result straight back
// to main.
int fail(const QString &message)
{
    err() << "tamarune-release: " << message << Qt::endl;
    return 1;
}

int keygen(const QString &secretPath)
{
    QByteArray publicKey;
    QByteArray secretKey;
    // Both keys come back as text; the secret goes to the file and the public key to stdout.
    if (!UpdateSignature::generateKeyPair(publicKey, secretKey)) {
        return fail(QStringLiteral("cannot make a key pair"));
    }
    // Created with its final mode, so the secret is never readable by others, not even briefly.
    const int fd = ::open(
        QFile::encodeName(secretPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes open fail when the path already exists, so an existing key file is never
    // overwritten.
    if (fd < 0) {
        return fail(QStringLiteral("cannot create %1 (it must not exist yet)").arg(secretPath));
    }
    const QByteArray content = secretKey + '\n';
    // Counts as written only if the whole buffer went out in one write and fsync succeeded.
    const bool written
        = ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size()
        && ::fsync(fd) == 0;
    // close is called first in this condition, so the descriptor is released whether or not the
    // write worked; a failed or partial file is then deleted.
    if (::close(fd) != 0 || !written) {
        QFile::remove(secretPath);
        return fail(QStringLiteral("cannot write ") + secretPath);
    }
    // Only the public key goes to stdout, so it can be captured on its own for the build option.
    QTextStream(stdout) << publicKey << Qt::endl;
    return 0;
}

int pack(const QString &prefix, const QString &packagePath, const QString &versionText)
{
    // A null versionText (argument left out) keeps the tool's own version, while an explicit
    // argument, even an empty one, must parse.
    Version version = Version::current();
    if (!versionText.isNull() && !Version::parse(versionText, version)) {
        return fail(QStringLiteral("the version must read like 1.0.2.0"));
    }
    const QString bin = QDir(prefix).absoluteFilePath(QStringLiteral("bin"));
    const QString target = QFileInfo(packagePath).absoluteFilePath();
    // Checks both the canonical path of bin and the path as written, so a package path reached
    // through a symlink or a plain path is caught. For example, with prefix /opt/t, the target
    // /opt/t/bin/p.tar.gz is refused.
    if (target.startsWith(QDir(bin).canonicalPath() + QLatin1Char('/'))
        || target.startsWith(bin + QLatin1Char('/'))) {
        return fail(QStringLiteral("the package cannot lie inside what it packs"));
    }
    QString error;
    if (!UpdatePackage::create(
            bin, packagePath, error, ReleaseFile::fileName(), ReleaseFile::content(version))) {
        // Removes whatever partial package create may have left before reporting the error.
        QFile::remove(packagePath);
        return fail(error);
    }
    QTextStream(stdout) << "packed version " << version.toString() << Qt::endl;
    return 0;
}

void insertVersion(const Version &version, QJsonObject &manifest)
{
    manifest.insert(QStringLiteral("major_version"), version.major);
    manifest.insert(QStringLiteral("minor_version"), version.minor);
    manifest.insert(QStringLiteral("fix_version"), version.fix);
    manifest.insert(QStringLiteral("hotfix_version"), version.hotfix);
}

// Expects 4 or 5 arguments in order: package, secret key file, version, URL and an optional
// manifest path. main checks the count.
int manifest(const QStringList &arguments)
{
    const QString &packagePath = arguments.at(0);
    QFile secretFile(arguments.at(1));
    QJsonObject manifest;
    Version version;
    if (!Version::parse(arguments.at(2), version)) {
        return fail(QStringLiteral("the version must read like 1.0.2.0"));
    }
    insertVersion(version, manifest);
    QUrl link(arguments.at(3), QUrl::StrictMode);
    // A trailing "/" marks a folder, so the package's file name is resolved inside it. For
    // example, ".../updates/" with package /tmp/t.tar.gz gives ".../updates/t.tar.gz".
    if (arguments.at(3).endsWith(QLatin1Char('/'))) {
        link = link.resolved(QUrl(QFileInfo(packagePath).fileName()));
    }
    // The check runs after any resolving, so a bare folder URL that was not resolved fails here
    // through its empty file name.
    if (!link.isValid()
        || (link.scheme() != QLatin1String("https") && link.scheme() != QLatin1String("http"))
        || link.fileName().isEmpty() || link.hasQuery() || link.hasFragment()) {
        return fail(QStringLiteral("the URL must be an http(s) address of the package file"));
    }

    QFile package(packagePath);
    // The size is checked before readAll, so an oversized file is refused before it is loaded into
    // memory.
    if (!package.open(QIODevice::ReadOnly) || package.size() > UpdatePackage::maximumSize) {
        return fail(QStringLiteral("cannot read the package or it is too large"));
    }
    const QByteArray content = package.readAll();
    QVector<Update::UpdatePackageEntry> entries;
    QString error;
    // Lists the archive the same way the update check does, so a package it would reject is caught
    // before it is signed.
    if (!UpdatePackage::list(content, entries, error)) {
        return fail(QStringLiteral("the installer would refuse this package: ") + error);
    }
    // The signature covers the version inside the package; the manifest's must agree with it.
    Version packed;
    if (!ReleaseFile::read(content, packed, error)) {
        return fail(error + QStringLiteral(" (make it with `tamarune-release pack`)"));
    }
    if (packed != version) {
        return fail(QStringLiteral("the package holds version %1, not %2")
                        .arg(packed.toString(), version.toString()));
    }
    if (!secretFile.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read the secret key"));
    }
    // trimmed drops the newline that keygen appends after the key.
    const QByteArray secretKey = secretFile.readAll().trimmed();
    const QByteArray signature = UpdateSignature::signFile(packagePath, secretKey);
    // Verifying with the public key derived from the same secret confirms that the signature
    // actually checks out before the manifest is written.
    if (signature.isEmpty()
        || !UpdateSignature::verifyFile(
            packagePath, signature, UpdateSignature::publicKeyFor(secretKey))) {
        return fail(QStringLiteral("cannot sign the package (is the secret key file right?)"));
    }

    manifest.insert(QStringLiteral("update_link"), link.toString(QUrl::FullyEncoded));
    manifest.insert(QStringLiteral("checksum"), UpdatePackage::fileSha1(packagePath));
    manifest.insert(QStringLiteral("signature"), QString::fromLatin1(signature));
    // If no manifest path is given, update-linux.json is placed in the package's own directory.
    const QString manifestPath = arguments.size() > 4
        ? arguments.at(4)
        : QFileInfo(packagePath).absoluteDir().filePath(QStringLiteral("update-linux.json"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed run
    // leaves any earlier manifest intact.
    QSaveFile output(manifestPath);
    if (!output.open(QIODevice::WriteOnly) || output.write(QJsonDocument(manifest).toJson()) < 0
        || !output.commit()) {
        return fail(QStringLiteral("cannot write ") + manifestPath);
    }
    // Prints the public key so the publisher can compare it with the one the build was made with.
    QTextStream(stdout) << "signed with the public key " << UpdateSignature::publicKeyFor(secretKey)
                        << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Drops the program name; value(0) yields an empty command when no arguments are given, which
    // ends in the usage text.
    const QStringList arguments = application.arguments().mid(1);
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    // A command with the wrong number of arguments falls through to the usage text and exit code
    // 2.
    if (command == QLatin1String("keygen") && rest.size() == 1) {
        return keygen(rest.at(0));
    }
    if (command == QLatin1String("pack") && (rest.size() == 2 || rest.size() == 3)) {
        return pack(rest.at(0), rest.at(1), rest.value(2));
    }
    if (command == QLatin1String("manifest") && (rest.size() == 4 || rest.size() == 5)) {
        return manifest(rest);
    }
    // Help requested on purpose goes to stdout with exit code 0; any other bad command line goes
    // to stderr with exit code 2.
    const bool help = command == QLatin1String("--help") || command == QLatin1String("-h");
    if (help) {
        QTextStream(stdout) << usage;
    } else {
        err() << usage;
    }
    return help ? 0 : 2;
}
