// Saves through Common::LocalConfig in a process of its own, so that a test can make the save
// run as another user, under a resource limit, or be killed at any moment.
//
//   config_writer [--fsize BYTES] write <path>
//       Reads one JSON document from standard input and saves it once.
//       Exit code 0 when the save reported success, 1 when it reported failure.
//   config_writer loop <path>
//       Reads a JSON array of documents from standard input, prints "looping" and then saves
//       them in turn until it is killed. Exit code 1 as soon as one save fails.
//
// Every log message goes to standard error as exactly one line "<type>: <message>", so that a
// test can count warnings by counting lines.

#include "Common/LocalConfig.h"
#include "Common/SystemClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

void logToStderr(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const char *name = "debug";
    switch (type) {
    case QtDebugMsg:
        break;
    case QtInfoMsg:
        name = "info";
        break;
    case QtWarningMsg:
        name = "warning";
        break;
    case QtCriticalMsg:
        name = "critical";
        break;
    case QtFatalMsg:
        name = "fatal";
        break;
    }
    QString oneLine = message;
    oneLine.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    std::fprintf(stderr, "%s: %s\n", name, oneLine.toLocal8Bit().constData());
    std::fflush(stderr);
}

int usage()
{
    std::fprintf(stderr,
        "usage: config_writer [--fsize BYTES] write <path>\n"
        "       config_writer loop <path>\n");
    return 2;
}

bool readStdin(QJsonDocument &document)
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        return false;
    }
    QJsonParseError error;
    document = QJsonDocument::fromJson(input.readAll(), &error);
    return error.error == QJsonParseError::NoError;
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(logToStderr);
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);

    if (arguments.size() >= 2 && arguments.at(0) == QLatin1String("--fsize")) {
        bool ok = false;
        const rlim_t limit = arguments.at(1).toULongLong(&ok);
        const struct rlimit fileSize = { limit, limit };
        if (!ok || ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
            std::perror("setrlimit");
            return 2;
        }
        // Past the limit, write() must fail with EFBIG instead of the signal ending the process,
        // which is what the save has to cope with.
        std::signal(SIGXFSZ, SIG_IGN);
        arguments = arguments.mid(2);
    }
    if (arguments.size() != 2) {
        return usage();
    }

    QJsonDocument input;
    if (!readStdin(input)) {
        std::fprintf(stderr, "standard input is not JSON\n");
        return 2;
    }
    const Common::SystemClock clock;
    Common::LocalConfig config(arguments.at(1), false, clock);

    if (arguments.at(0) == QLatin1String("write")) {
        return config.writeConfig(input) ? 0 : 1;
    }
    if (arguments.at(0) == QLatin1String("loop") && input.isArray() && !input.array().isEmpty()) {
        QList<QJsonDocument> documents;
        for (const QJsonValue &value : input.array()) {
            documents.append(
                value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()));
        }
        std::printf("looping\n");
        std::fflush(stdout);
        for (int i = 0;; i = (i + 1) % documents.size()) {
            if (!config.writeConfig(documents.at(i))) {
                return 1;
            }
        }
    }
    return usage();
}
