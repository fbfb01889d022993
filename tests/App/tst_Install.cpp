// What `cmake --install` lays out, checked on a real installation into a temporary prefix, and
// the desktop entry and AppStream data checked by the desktop's own validators.

#include "Common/Version.h"

#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Installs once into a temporary prefix in initTestCase, and every later test reads files from
// that prefix; the prefix directory goes away with the test object.
class InstallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        // CMAKE_COMMAND and BUILD_DIR are compile-time string macros; the install's output, merged
        // with its errors, is shown only if the install fails.
        install.start(QStringLiteral(CMAKE_COMMAND),
            { QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--prefix"),
                prefix.path() });
        // A 60 s limit; an install that fails or takes longer stops the test case before any other
        // test runs.
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
            install.readAll().constData());
    }

    void laysOutTheFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::addRow("program") << "bin/tamarune" << true;
        QTest::addRow("log reader") << "bin/tamarune-logcat" << true;
        QTest::addRow("installer") << "bin/hatchkit" << true;
        QTest::addRow("desktop entry") << "share/applications/tamarune.desktop" << false;
        QTest::addRow("scalable icon") << "share/icons/hicolor/scalable/apps/tamarune.svg" << false;
        QTest::addRow("512 px icon") << "share/icons/hicolor/512x512/apps/tamarune.png" << false;
        QTest::addRow("AppStream data")
            << "share/metainfo/org.tamarune.Tamarune.metainfo.xml" << false;
    }

    void laysOutTheFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(prefix.filePath(path));
        QVERIFY2(file.isFile(), qPrintable(path));
        // Compared both ways: programs must carry the execute bit and data files must not; the
        // size check then also rejects an empty file.
        QCOMPARE(file.isExecutable(), executable);
        QVERIFY(file.size() > 0);
    }

    void iconsAreWhatTheirFoldersSay()
    {
        QImageReader png(
            prefix.filePath(QStringLiteral("share/icons/hicolor/512x512/apps/tamarune.png")));
        // QImageReader reports the size from the image header without decoding it, so this checks
        // the PNG really is 512 by 512.
        QCOMPARE(png.size(), QSize(512, 512));
        QFile svg(
            prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/tamarune.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        // A loose check: the scalable icon only has to contain an svg element somewhere.
        QVERIFY(svg.readAll().contains("<svg"));
    }

    // Software centres show the release the program itself reports.
    void metainfoNamesTheBuiltVersion()
    {
        QFile metainfo(
            prefix.filePath(QStringLiteral("share/metainfo/org.tamarune.Tamarune.metainfo.xml")));
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        // The version string from Common::Version::current() is placed inside the release tag's
        // opening; only that opening is matched, so further attributes are free.
        const QByteArray release
            = "<release version=\"" + Common::Version::current().toString().toUtf8() + "\"";
        QVERIFY2(metainfo.readAll().contains(release), release.constData());
    }

    void validatorsAcceptTheDesktopData_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("desktop-file-validate") << "desktop-file-validate"
                                               << QStringList { prefix.filePath(QStringLiteral(
                                                      "share/applications/tamarune.desktop")) };
        // validate-tree also checks that the data names an installed desktop entry and that the
        // file is named after the component.
        QTest::addRow("appstreamcli") << "appstreamcli"
                                      << QStringList { QStringLiteral("validate-tree"),
                                             QStringLiteral("--no-net"), prefix.path() };
    }

    void validatorsAcceptTheDesktopData()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        // A validator missing from PATH skips its row rather than failing it.
        const QString program = QStandardPaths::findExecutable(tool);
        if (program.isEmpty()) {
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
        }
        QProcess validator;
        validator.setProcessChannelMode(QProcess::MergedChannels);
        validator.start(program, arguments);
        QVERIFY(validator.waitForFinished(60000));
        const QByteArray output = validator.readAll();
        QVERIFY2(validator.exitStatus() == QProcess::NormalExit && validator.exitCode() == 0,
            output.constData());
        // Exit code 0 is not enough: any W: or E: in the merged output fails the row, so warnings
        // count as failures too.
        QVERIFY2(!output.contains("W:") && !output.contains("E:"), output.constData());
    }

private:
    QTemporaryDir prefix;
};

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_Install.moc"
