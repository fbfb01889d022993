/*
 * Checks how LocalConfig reads and saves a JSON settings file: exact indented bytes on disk, file
 * modes, an in-memory mode that leaves the disk alone, setting an unparsable or wrongly shaped
 * file aside under a UTC-stamped name, removing leftover temporary files, and saving through
 * symbolic links. Save failures run in a separate writer program inside a SaveScene tree that
 * carries one obstacle. The writer runs as an unprivileged user when the test runs as root.
 * Snapshots of the whole tree before and after the save show that a failed save leaves every entry
 * as it was and that a good one changes only the real file.
 */
#include "Common/LocalConfig.h"
#include "FileContent.h"
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "TmpfsMount.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using Common::LocalConfig;

namespace {

// Every name the tests expect beside the saved file, kept-aside and leftover ones alike, begins
// with this name.
const QString fileName = QStringLiteral("settings.json");

// Tests compare files against this form, so it is the byte layout a save is expected to produce.
QByteArray indented(const QJsonDocument &document)
{
    return document.toJson(QJsonDocument::Indented);
}

// Calls chmod directly so a test can set exact octal bits, such as taking write access away from a
// folder; returns false on failure.
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// readlink adds no terminating zero, so only the returned length is copied; an error, such as a
// path that is not a link, gives an empty array.
QByteArray linkText(const QString &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QByteArray() : QByteArray(buffer, int(length));
}

// The link keeps the target exactly as written, relative or absolute.
bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData())
        == 0;
}

// Sorted by name and including hidden entries, so a stray temporary or kept-aside file shows in
// the comparison.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Everything below a folder: each entry's kind and content, symbolic links not followed. Two equal
// snapshots mean nothing was replaced, truncated, left behind or turned from a link into a file.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Keys are paths relative to the root, and each value carries a kind prefix, so a link, a
    // folder and a file never compare equal.
    QMap<QString, QByteArray> result;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        if (info.isSymLink()) {
            result.insert(relative, "link to " + linkText(path));
        } else if (info.isDir()) {
            result.insert(relative, "folder");
        } else {
            result.insert(relative, "file: " + FileContent::read(path));
        }
    }
    return result;
}

// An object whose indented form is about `bytes` long.
QJsonDocument documentOfSize(int bytes, const QString &tag)
{
    QJsonArray lines;
    int size = 0;
    // The loop stops once the estimate reaches bytes, so the document is at least roughly that
    // size.
    for (int i = 0; size < bytes; ++i) {
        const QString line = QStringLiteral("%1 line %2 – ünïcödé").arg(tag).arg(i);
        lines.append(line);
        // 12 bytes cover an indented array line beyond its text: eight spaces, two quotes, a comma
        // and a newline; counting UTF-8 bytes rather than characters keeps the estimate right for
        // the non-ASCII text.
        size += line.toUtf8().size() + 12;
    }
    return QJsonDocument(QJsonObject { { "tag", tag }, { "lines", lines } });
}

struct WriterRun
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray errorOutput;

    int lines(const char *type) const
    {
        int count = 0;
        for (const QByteArray &line : errorOutput.split('\n')) {
            // Counts lines opened by a type word and ": ", such as "warning: ", which is how the
            // writer's messages are told apart here.
            count += line.startsWith(QByteArray(type) + ": ") ? 1 : 0;
        }
        return count;
    }
};

// Root may write where the permission bits say no, so as root the save runs as "nobody".
WriterRun runWriter(QString program, const QStringList &arguments, const QByteArray &input)
{
    QStringList allArguments = arguments;
    // Wraps the call in setpriv, which switches the real and effective user and group ids and
    // drops supplementary groups before starting the writer.
    if (::geteuid() == 0) {
        allArguments = QStringList { "--reuid=65534", "--regid=65534", "--clear-groups", program }
            + arguments;
        program = QStringLiteral("setpriv");
    }
    QProcess process;
    process.start(program, allArguments);
    WriterRun run;
    // On a failed start, the error string takes the place of standard error and finished stays
    // false, so the first check fails and shows it.
    if (!process.waitForStarted(10000)) {
        run.errorOutput = process.errorString().toUtf8();
        return run;
    }
    // Closing the write channel ends the writer's input, so a writer that reads the whole document
    // from standard input can go on.
    process.write(input);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(30000);
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.errorOutput = process.readAllStandardError();
    return run;
}

// Each value names the one thing a save in SaveScene runs into; None, and a file-size limit above
// the document's size, let the save through.
enum class Obstacle
{
    None,
    FileSizeLimit,
    ReadOnlyFolder,
    ReadOnlyFile,
    TargetIsFolder,
    MissingFolder,
    LinkIntoReadOnlyFolder,
    FullFileSystem,
};

// A folder tree that the unprivileged writer may change everywhere except where the obstacle is,
// so that a failing save can only be blamed on that obstacle.
class SaveScene
{
public:
    // The destructor body runs before the members are destroyed, so the tmpfs is unmounted and the
    // folder modes restored before QTemporaryDir removes the tree.
    ~SaveScene()
    {
        mount.reset();
        // Lets QTemporaryDir clean up when the test does not run as root.
        for (const QString &folder : lockedFolders) {
            setMode(folder, 0755);
        }
    }

    bool prepare(Obstacle obstacle, const QByteArray &oldContent)
    {
        const QString states = dir.filePath(QStringLiteral("states"));
        // 0777 on the root, and below on states, lets the writer create files, so only the chosen
        // obstacle can stop it.
        if (!dir.isValid() || !setMode(dir.path(), 0777) || !QDir().mkpath(states)) {
            return false;
        }
        if (obstacle == Obstacle::FullFileSystem) {
            // The 64 KiB tmpfs covers only states, so a large save runs out of room there while
            // the rest of the tree is unaffected.
            mount = std::make_unique<TmpfsMount>(states, 0, "size=64k,mode=0777");
            if (!mount->isMounted()) {
                return false;
            }
        }
        savePath = QDir(states).filePath(fileName);
        realPath = savePath;
        // The old file gets 0666, so its own mode never stops the writer unless the obstacle
        // changes it.
        if (!setMode(states, 0777) || !FileContent::write(savePath, oldContent)
            || !setMode(savePath, 0666)) {
            return false;
        }

        switch (obstacle) {
        case Obstacle::None:
        case Obstacle::FileSizeLimit:
        case Obstacle::FullFileSystem:
            return true;
        case Obstacle::ReadOnlyFolder:
            return lock(states);
        case Obstacle::ReadOnlyFile:
            return setMode(savePath, 0444);
        case Obstacle::TargetIsFolder:
            // The saved path becomes a folder holding a copy of the old content, so the snapshot
            // also shows whether anything inside it changed.
            return QFile::remove(savePath) && QDir().mkpath(savePath) && setMode(savePath, 0777)
                && FileContent::write(
                    QDir(savePath).filePath(QStringLiteral("inside")), oldContent);
        case Obstacle::MissingFolder:
            // Only savePath moves into a folder that does not exist; realPath still names the
            // untouched file under states, which the snapshot keeps watching.
            savePath = dir.filePath(QStringLiteral("missing/") + fileName);
            return true;
        case Obstacle::LinkIntoReadOnlyFolder: {
            const QString locked = dir.filePath(QStringLiteral("locked"));
            realPath = QDir(locked).filePath(fileName);
            // The real file stays writable at 0666 while its folder is locked at 0555, so this row
            // expects a save through the link to fail even though rewriting the file in place
            // alone would be allowed.
            return QDir().mkpath(locked) && FileContent::write(realPath, oldContent)
                && setMode(realPath, 0666) && QFile::remove(savePath)
                && makeLink(QStringLiteral("../locked/") + fileName, savePath) && lock(locked);
        }
        }
        // Reached only for a value the switch does not name.
        return false;
    }

    QString root() const { return dir.path(); }
    QString savePath;
    // Where the document's bytes live: the link's target when the saved path is a link.
    QString realPath;

private:
    // Records the folder so the destructor can restore 0755 and let the tree be removed.
    bool lock(const QString &folder)
    {
        lockedFolders.append(folder);
        return setMode(folder, 0555);
    }

    QTemporaryDir dir;
    QStringList lockedFolders;
    std::unique_ptr<TmpfsMount> mount;
};

} // namespace

// Needed so Obstacle can serve as a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(Obstacle)

class TestLocalConfig : public QObject
{
    Q_OBJECT

    // Dates the files kept aside; only the test that reads their names sets its own.
    const ManualClock clock;

private slots:
    // In POSIX TZ form this zone is 5 h 45 min ahead of UTC; tzset makes the C library take it up
    // at once.
    void initTestCase()
    {
        // Far from UTC, so a name stamped with local time instead of UTC shows.
        qputenv("TZ", "TMR-05:45");
        ::tzset();
        // CONFIG_WRITER is a macro holding the writer's path; the message shows that path if the
        // file is not executable.
        QVERIFY2(QFileInfo(QStringLiteral(CONFIG_WRITER)).isExecutable(), CONFIG_WRITER);
        writer = QStringLiteral(CONFIG_WRITER);
        if (::geteuid() == 0) {
            // The build folder may lie where "nobody" cannot reach, so it runs a copy.
            QVERIFY(programDir.isValid() && setMode(programDir.path(), 0755));
            const QString copy = programDir.filePath(QStringLiteral("config_writer"));
            // 0755 on the copy and its folder lets the unprivileged user run it.
            QVERIFY(QFile::copy(writer, copy) && setMode(copy, 0755));
            writer = copy;
        }
    }

    void savedDocumentReadsBack_data()
    {
        QTest::addColumn<QJsonDocument>("document");

        QTest::addRow("non-ASCII keys and text") << QJsonDocument(QJsonObject {
            { "title", "Fokus – Ünïcödé 日本語 🍅" },
            { "ключ", "значение" },
        });
        QTest::addRow("nested values") << QJsonDocument(QJsonObject {
            { "number", 1.5 },
            { "list",
                QJsonArray {
                    1, "x", QJsonValue(), true, QJsonObject { { "deep", QJsonArray() } } } },
            { "empty", QJsonObject() },
        });
        QTest::addRow("array at the top") << QJsonDocument(QJsonArray { "a", 1 });
    }

    // Each check builds a fresh LocalConfig, so reading back does not depend on anything one
    // object kept in memory.
    void savedDocumentReadsBack()
    {
        QFETCH(QJsonDocument, document);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        // A longer old file shows a save that does not truncate.
        QVERIFY(FileContent::write(path, indented(documentOfSize(8000, "old"))));

        QVERIFY(LocalConfig(path, false, clock).writeConfig(document));

        // Bytes equal to the indented new document prove that the longer old tail is gone.
        QCOMPARE(FileContent::read(path), indented(document));
        QCOMPARE(LocalConfig(path, false, clock).readConfig(), document);
        if (document.isObject()) {
            QVERIFY(LocalConfig(path, false, clock).writeObject(document.object()));
            QCOMPARE(FileContent::read(path), indented(document));
            QCOMPARE(*LocalConfig(path, false, clock).readObject(), document.object());
        }
        // No temporary file remains beside the saved one.
        QCOMPARE(entries(dir.path()), QStringList { fileName });
    }

    // A new file is the user's alone even under the usual umask 022; an existing file keeps
    // the mode the user gave it.
    void fileModes_data()
    {
        QTest::addColumn<int>("existingMode");
        QTest::addColumn<int>("expectedMode");

        // Under umask 022, a file created with the usual 0666 would get 0644, so 0600 shows that
        // the save sets its own mode for new files.
        QTest::addRow("new file") << -1 << 0600;
        QTest::addRow("existing file open to others") << 0644 << 0644;
        QTest::addRow("existing private file") << 0600 << 0600;
    }

    void fileModes()
    {
        QFETCH(int, existingMode);
        QFETCH(int, expectedMode);
        // umask returns the old mask, which is put back before the first check, because a failing
        // QVERIFY returns at once and would leave the mask changed.
        const mode_t savedMask = ::umask(022);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        if (existingMode >= 0) {
            QVERIFY(FileContent::write(path, "{}") && setMode(path, mode_t(existingMode)));
        }
        const bool written
            = LocalConfig(path, false, clock).writeObject(QJsonObject { { "a", 1 } });
        ::umask(savedMask);
        QVERIFY(written);
        struct stat info = {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        // Masking with 07777 keeps the permission and special bits and drops the file-type bits of
        // st_mode.
        QCOMPARE(int(info.st_mode & 07777), expectedMode);
    }

    void inMemoryModeLeavesFilesAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        const QJsonObject original { { "kept", "as it was" } };
        QVERIFY(FileContent::write(path, indented(QJsonDocument(original))));
        const QDateTime modified(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // A fixed modification time in the past reveals any write, even one that leaves the
            // bytes the same.
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }

        LocalConfig config(path, true, clock);
        const QJsonObject other { { "other", true } };
        // Writes report success in this mode, yet the reads below still return the file's content
        // rather than what was written.
        QVERIFY(config.writeConfig(QJsonDocument(other)));
        QVERIFY(config.writeObject(other));

        QCOMPARE(FileContent::read(path), indented(QJsonDocument(original)));
        QCOMPARE(QFileInfo(path).lastModified().toUTC(), modified);
        QCOMPARE(config.readConfig(), QJsonDocument(original));
        QCOMPARE(*config.readObject(), original);

        // No new file appears for a path that did not exist.
        QVERIFY(
            LocalConfig(dir.filePath(QStringLiteral("new.json")), true, clock).writeObject(other));
        QCOMPARE(entries(dir.path()), QStringList { fileName });
    }

    void emptyPathFailsSilently()
    {
        MessageRecorder recorder;
        LocalConfig config(QString(), false, clock);

        QVERIFY(!config.writeConfig(QJsonDocument(QJsonObject { { "a", 1 } })));
        QVERIFY(!config.writeObject(QJsonObject { { "a", 1 } }));

        // Checks every level, so the failure is silent at each of them.
        for (QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg }) {
            QCOMPARE(recorder.messages(type), QStringList());
        }
    }

    void unparsableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QJsonDocument>("recovered");

        QTest::addRow("cut off inside the object")
            << QByteArray("{\n    \"a\": 1,\n    \"b\"") << QJsonDocument();
        QTest::addRow("not JSON") << QByteArray("pomodoro") << QJsonDocument();
        QTest::addRow("text after the object") << QByteArray("{\"a\": 1} x") << QJsonDocument();
        // One damaged string must not cost the rest of the file.
        QTest::addRow("invalid UTF-8 in a string")
            << QByteArray("{\"a\": \"x\xff\xfey\", \"b\": 2}")
            << QJsonDocument(QJsonObject { { "a", QStringLiteral("x\uFFFD\uFFFDy") }, { "b", 2 } });
    }

    void unparsableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QJsonDocument, recovered);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        QVERIFY(FileContent::write(path, content));
        // Named in UTC, to the millisecond, whatever the local zone.
        const ManualClock clock(
            QDateTime(QDate(2026, 3, 4), QTime(6, 6, 7, 89), Qt::OffsetFromUTC, 3600));
        // This clock shadows the member; it reads 06:06:07.089 at one hour east of UTC, and the
        // expected suffix holds 050607-089, the UTC reading, which the zone set in initTestCase
        // would change if local time were used.
        LocalConfig config(path, false, clock);
        MessageRecorder recorder;

        // For the invalid UTF-8 row the read returns the repaired object, each of the two bad
        // bytes becoming its own U+FFFD, yet the file is still moved aside below; the other rows
        // read as a null document.
        QCOMPARE(config.readConfig(), recovered);

        const QStringList names = entries(dir.path());
        // Only the kept-aside file remains; the original name stays free until the next save.
        QCOMPARE(names, QStringList { fileName + QStringLiteral(".corrupt-20260304-050607-089") });
        const QString aside = dir.filePath(names.first());
        QCOMPARE(FileContent::read(aside), content);
        // The warning carries the kept file's name.
        QCOMPARE(recorder.count(QtWarningMsg, names.first()), 1);

        // The next save must not touch what was kept aside.
        QVERIFY(config.writeObject(QJsonObject { { "fresh", true } }));
        QCOMPARE(FileContent::read(aside), content);
        QCOMPARE(config.readConfig(), QJsonDocument(QJsonObject { { "fresh", true } }));
    }

    void unparsableFileStaysInMemoryMode()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        const QByteArray content("{\"a\": 1");
        QVERIFY(FileContent::write(path, content));

        // In-memory mode reports the damage as a null document but neither renames nor rewrites
        // the file.
        QVERIFY(LocalConfig(path, true, clock).readConfig().isNull());

        QCOMPARE(entries(dir.path()), QStringList { fileName });
        QCOMPARE(FileContent::read(path), content);
    }

    // readConfig hands any valid document to its owner; readObject, whose owners take only an
    // object, keeps anything else aside before a save could replace it. An empty file holds
    // nothing and is left where it is.
    void documentOfAnotherShape_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("keptAside");

        QTest::addRow("array") << QByteArray("[1, 2, 3]") << true;
        QTest::addRow("string") << QByteArray("\"tasks\"") << true;
        QTest::addRow("null") << QByteArray("null") << true;
        QTest::addRow("empty file") << QByteArray() << false;
        QTest::addRow("only white space") << QByteArray(" \n\t\n") << false;
    }

    void documentOfAnotherShape()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, keptAside);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        QVERIFY(FileContent::write(path, content));
        LocalConfig config(path, false, clock);

        MessageRecorder recorder;
        // Only the array row is read with readConfig first, which must hand it over unchanged,
        // without moving it or warning; the shape check belongs to readObject.
        if (content.startsWith('[')) {
            QCOMPARE(config.readConfig(), QJsonDocument::fromJson(content));
            QCOMPARE(entries(dir.path()), QStringList { fileName });
            QCOMPARE(recorder.count(QtWarningMsg), 0);
        }

        const std::unique_ptr<QJsonObject> object = config.readObject();
        // Every row gets a non-null empty object, whether the file went aside or was left alone.
        QVERIFY(object);
        QVERIFY(object->isEmpty());
        const QStringList names = entries(dir.path());
        QCOMPARE(names.size(), 1);
        if (keptAside) {
            QVERIFY2(names.first().startsWith(fileName + QStringLiteral(".corrupt-")),
                qPrintable(names.first()));
            QCOMPARE(FileContent::read(dir.filePath(names.first())), content);
            QCOMPARE(recorder.count(QtWarningMsg, names.first()), 1);
        } else {
            QCOMPARE(names.first(), fileName);
            QCOMPARE(recorder.count(QtWarningMsg), 0);
        }

        // In the in-memory mode nothing is written, so nothing needs to go aside.
        QVERIFY(FileContent::write(path, content));
        QVERIFY(LocalConfig(path, true, clock).readObject()->isEmpty());
        QVERIFY(QFileInfo::exists(path));
    }

    // A first start finds no file at all, which is no fault; what is there and cannot be read is.
    void onlyWhatIsThereAndUnreadableIsWarned_data()
    {
        QTest::addColumn<QString>("present");
        QTest::addColumn<bool>("warned");

        QTest::addRow("no file yet") << QString() << false;
        QTest::addRow("link to a file not made yet") << QStringLiteral("link") << false;
        QTest::addRow("damaged file") << QStringLiteral("damaged") << true;
        QTest::addRow("folder in its place") << QStringLiteral("folder") << true;
    }

    void onlyWhatIsThereAndUnreadableIsWarned()
    {
        QFETCH(QString, present);
        QFETCH(bool, warned);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        if (present == QLatin1String("link")) {
            // A dangling link to a file made later counts as no file yet.
            QVERIFY(makeLink(QStringLiteral("later.json"), path));
        } else if (present == QLatin1String("damaged")) {
            QVERIFY(FileContent::write(path, QByteArray("{\"a\": ")));
        } else if (present == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(fileName));
        }
        LocalConfig config(path, false, clock);

        MessageRecorder recorder;
        QVERIFY(config.readObject()->isEmpty());

        QCOMPARE(recorder.count(QtWarningMsg) > 0, warned);
        // None of these cases rises above a warning.
        QCOMPARE(recorder.count(QtCriticalMsg), 0);
    }

    void leftoversAreRemovedOnRead_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("memoryOnly");

        QTest::addRow("beside the file") << true << false;
        QTest::addRow("before the first save completed") << false << false;
        QTest::addRow("in-memory mode removes nothing") << true << true;
    }

    void leftoversAreRemovedOnRead()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, memoryOnly);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        const QJsonDocument document(QJsonObject { { "a", 1 } });
        if (fileExists) {
            QVERIFY(FileContent::write(path, indented(document)));
        }
        // Leftovers are the file name, a dot and exactly six letters or digits; each unrelated
        // name breaks one part of that, by prefix, case, length, a hyphen or another base name,
        // and must survive.
        const QStringList leftovers { "settings.json.AbC123", "settings.json.qWeRtY" };
        const QStringList unrelated {
            "settings.json.corrupt-20240101-120000-000",
            "settings.json.bak",
            "settings.json.AbC12",
            "settings.json.AbC1234",
            "settings.json.AbC-12",
            "Settings.json.AbC123",
            "xsettings.json.AbC123",
            "other.json.AbC123",
        };
        for (const QString &name : leftovers + unrelated) {
            QVERIFY(FileContent::write(dir.filePath(name), "{}"));
        }
        const QStringList before = entries(dir.path());

        // Leftovers go even when the settings file itself is missing.
        const QJsonDocument read = LocalConfig(path, memoryOnly, clock).readConfig();

        QCOMPARE(read, fileExists ? document : QJsonDocument());
        QStringList expected = before;
        if (!memoryOnly) {
            for (const QString &name : leftovers) {
                expected.removeOne(name);
            }
        }
        QCOMPARE(entries(dir.path()), expected);
    }

    void saveWritesThroughSymlink_data()
    {
        QTest::addColumn<QString>("linkTarget");
        QTest::addColumn<QString>("targetFolder");
        QTest::addColumn<bool>("targetExists");

        QTest::addRow("relative link beside its target") << "real.json"
                                                         << "states" << true;
        QTest::addRow("absolute link into another folder") << "@/elsewhere/real.json"
                                                           << "elsewhere" << true;
        QTest::addRow("dangling link") << "../elsewhere/real.json"
                                       << "elsewhere" << false;
    }

    void saveWritesThroughSymlink()
    {
        QFETCH(QString, linkTarget);
        QFETCH(QString, targetFolder);
        QFETCH(bool, targetExists);
        QTemporaryDir dir;
        // "@" becomes the temporary folder's path, making that row's link absolute.
        linkTarget.replace(QLatin1Char('@'), dir.path());
        const QString linkFolder = dir.filePath(QStringLiteral("states"));
        const QString realFolder = dir.filePath(targetFolder);
        const QString link = QDir(linkFolder).filePath(fileName);
        const QString real = QDir(realFolder).filePath(QStringLiteral("real.json"));
        QVERIFY(QDir().mkpath(linkFolder) && QDir().mkpath(realFolder));
        if (targetExists) {
            QVERIFY(
                FileContent::write(real, indented(QJsonDocument(QJsonObject { { "old", 1 } }))));
        }
        QVERIFY(makeLink(linkTarget, link));
        // Our temporary files live beside the target, not beside the link.
        QVERIFY(
            FileContent::write(QDir(realFolder).filePath(QStringLiteral("real.json.AbCdEf")), "{"));
        // Reading removes that leftover, so the final entries checks show that the save left no
        // temporary file in either folder.
        LocalConfig config(link, false, clock);
        config.readConfig();

        const QJsonDocument document(QJsonObject { { "new", "through the link" } });
        QVERIFY(config.writeConfig(document));

        QVERIFY(QFileInfo(link).isSymLink());
        // The link is kept with its exact target text, and the new bytes land in the target.
        QCOMPARE(QString::fromUtf8(linkText(link)), linkTarget);
        QCOMPARE(FileContent::read(real), indented(document));
        QCOMPARE(config.readConfig(), document);
        // In the first row, link and target share states, so both names stay there.
        if (realFolder == linkFolder) {
            QCOMPARE(entries(linkFolder), QStringList({ "real.json", fileName }));
        } else {
            QCOMPARE(entries(linkFolder), QStringList { fileName });
            QCOMPARE(entries(realFolder), QStringList { "real.json" });
        }
    }

    void saveInChildProcess_data()
    {
        QTest::addColumn<Obstacle>("obstacle");
        // newSize is the approximate document size in bytes; a fileSizeLimit of 0 means no --fsize
        // option is passed to the writer.
        QTest::addColumn<int>("newSize");
        QTest::addColumn<int>("fileSizeLimit");
        QTest::addColumn<bool>("saved");
        // The system's words for the failure, which the user gets to see.
        QTest::addColumn<QString>("reason");

        // Shows that the unprivileged writer can save in the prepared tree, so that every
        // failing row fails because of its obstacle.
        QTest::addRow("no obstacle") << Obstacle::None << 64000 << 0 << true << QString();
        QTest::addRow("file-size limit cuts a large write short")
            << Obstacle::FileSizeLimit << 64000 << 4096 << false << "File too large";
        QTest::addRow("file-size limit fails the flush of a small write")
            << Obstacle::FileSizeLimit << 3000 << 1024 << false << "File too large";
        QTest::addRow("file-size limit above the document")
            << Obstacle::FileSizeLimit << 3000 << 65536 << true << QString();
        QTest::addRow("read-only folder")
            << Obstacle::ReadOnlyFolder << 3000 << 0 << false << "Permission denied";
        QTest::addRow("read-only file")
            << Obstacle::ReadOnlyFile << 3000 << 0 << false << "Permission denied";
        QTest::addRow("target is a folder")
            << Obstacle::TargetIsFolder << 3000 << 0 << false << "Is a directory";
        QTest::addRow("folder missing")
            << Obstacle::MissingFolder << 3000 << 0 << false << "No such file or directory";
        QTest::addRow("link into a read-only folder")
            << Obstacle::LinkIntoReadOnlyFolder << 3000 << 0 << false << "Permission denied";
        // 256000 bytes cannot fit the 64 KiB tmpfs that SaveScene mounts over states.
        QTest::addRow("full file system")
            << Obstacle::FullFileSystem << 256000 << 0 << false << "No space left on device";
    }

    void saveInChildProcess()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(int, newSize);
        QFETCH(int, fileSizeLimit);
        QFETCH(bool, saved);
        QFETCH(QString, reason);
        const QByteArray oldContent = indented(QJsonDocument(QJsonObject { { "old", "Ünïcödé" } }));
        const QJsonDocument newDocument = documentOfSize(newSize, "new");

        SaveScene scene;
        if (!scene.prepare(obstacle, oldContent)) {
            // Only the tmpfs mount may be refused here; any other preparation failure fails the
            // test.
            if (obstacle == Obstacle::FullFileSystem) {
                QSKIP("mounting a small tmpfs is not permitted here");
            }
            QFAIL("preparing the folder tree failed");
        }
        // Taken after preparation, so it holds the old content and each obstacle as the writer
        // meets them.
        const QMap<QString, QByteArray> before = snapshot(scene.root());
        QStringList arguments;
        if (fileSizeLimit > 0) {
            arguments << "--fsize" << QString::number(fileSizeLimit);
        }

        // The writer gets compact JSON on standard input while the file is expected in indented
        // form, so the comparison also shows that the save formats it.
        const WriterRun run = runWriter(writer, arguments + QStringList { "write", scene.savePath },
            newDocument.toJson(QJsonDocument::Compact));

        QVERIFY2(
            run.finished && run.exitStatus == QProcess::NormalExit, run.errorOutput.constData());
        // A failed save must still end normally, with exit code 1 and exactly one warning, and
        // never a critical or fatal message.
        QVERIFY2(run.exitCode == (saved ? 0 : 1), run.errorOutput.constData());
        QVERIFY2(run.lines("warning") == (saved ? 0 : 1), run.errorOutput.constData());
        // The warning line ends with the system's error text in double quotes.
        QVERIFY2(saved || run.errorOutput.contains(": \"" + reason.toUtf8() + "\"\n"),
            run.errorOutput.constData());
        QVERIFY2(run.lines("critical") + run.lines("fatal") == 0, run.errorOutput.constData());
        QMap<QString, QByteArray> expected = before;
        if (saved) {
            // Through a link, the change lands on the target's path, not on the link entry.
            expected.insert(QDir(scene.root()).relativeFilePath(scene.realPath),
                "file: " + indented(newDocument));
        }
        const QMap<QString, QByteArray> after = snapshot(scene.root());
        // Equal key lists show that no temporary file was left and nothing was removed; the
        // per-key loop then names any entry whose kind or content changed.
        QCOMPARE(after.keys(), expected.keys());
        for (const QString &key : expected.keys()) {
            QVERIFY2(after.value(key) == expected.value(key), qPrintable(key));
        }
    }

private:
    // Holds the writer's copy when running as root; it lives as long as the test object, so the
    // copy stays for every row.
    QTemporaryDir programDir;
    QString writer;
};

QTEST_GUILESS_MAIN(TestLocalConfig)
#include "tst_LocalConfig.moc"
