/*
 * Runs the release tool to make a key, then to pack a staged folder and write a manifest, and
 * serves both on a test HTTP server. makeKey must come first: publish hands the manifest step the
 * release.key path that keygen writes into the work folder. publish reads the package and manifest
 * back from that folder and sets one route for each.
 */
#include "ReleasePublisher.h"

#include "Common/Version.h"
#include "DesktopSession.h"
#include "FileContent.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QtDebug>

namespace {
// Packing a whole build may take longer than a tool's answer to a question.
constexpr int packTimeoutMs = 120000;
} // namespace

ReleasePublisher::ReleasePublisher(const QString &releaseTool, const QString &workFolder)
    : tool(releaseTool)
    , work(workFolder)
{ }

bool ReleasePublisher::run(const QStringList &arguments, QByteArray *output) const
{
    bool ok = false;
    // Every command gets packTimeoutMs, keygen too; ok is false on a timeout, a crash or a nonzero
    // exit, and the tool's output is still returned for the warning.
    const QByteArray said = runTool(tool, arguments, &ok, packTimeoutMs);
    if (!ok) {
        qWarning().noquote() << tool << arguments.join(QLatin1Char(' ')) << "failed:" << said;
    }
    if (output != nullptr) {
        *output = said;
    }
    return ok;
}

bool ReleasePublisher::makeKey()
{
    QByteArray said;
    if (!run({ QStringLiteral("keygen"), QDir(work).filePath(QStringLiteral("release.key")) },
            &said)) {
        return false;
    }
    // The public key is the tool's whole output, trimmed; an empty reply counts as failure.
    key = said.trimmed();
    return !key.isEmpty();
}

QByteArray ReleasePublisher::packagePath(const QString &packageName)
{
    // Sits under the "/pkg/" url given to the manifest step, e.g. "a.tar.gz" gives
    // "/pkg/a.tar.gz".
    return "/pkg/" + packageName.toUtf8();
}

bool ReleasePublisher::publish(const QString &stage, const Common::Version &version,
    const QString &packageName, TestHttpServer &server)
{
    const QString package = QDir(work).filePath(packageName);
    const QString manifestPath = QDir(work).filePath(QStringLiteral("update-linux.json"));
    if (!run({ QStringLiteral("pack"), stage, package, version.toString() })
        || !run({ QStringLiteral("manifest"), package,
            QDir(work).filePath(QStringLiteral("release.key")), version.toString(),
            server.url(QStringLiteral("/pkg/")), manifestPath })) {
        return false;
    }
    TestHttpServer::Route route;
    route.body = FileContent::read(package);
    route.contentType = "application/gzip";
    const QByteArray manifest = FileContent::read(manifestPath);
    // An empty package or manifest sets no route at all.
    if (route.body.isEmpty() || manifest.isEmpty()) {
        return false;
    }
    server.setRoute(packagePath(packageName), route);
    server.setRoute("/v1/update-linux.json", TestHttpServer::Mode::Ok, manifest);
    return true;
}
