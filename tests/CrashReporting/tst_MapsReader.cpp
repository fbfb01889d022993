// The mappings as the crash writer reads them from /proc/self/maps, here from a copy of the
// format: each kind of line, then one more line, to show that the reader found the line's end.

#include "CrashReporting/MapsReader.h"

#include "FileContent.h"

#include <QTemporaryDir>
#include <QtTest>

using CrashReporting::MapsReader;

namespace {

// A mapping line whose path makes it exactly length bytes long with its newline.
QByteArray lineOfLength(int length)
{
    // This fixed prefix is 50 bytes, so 5000 adds 4949 'x' bytes before the newline.
    QByteArray line = "7f0000000000-7f0000001000 r--p 00000000 fe:01 42 /";
    line += QByteArray(length - line.size() - 1, 'x');
    return line + '\n';
}

} // namespace

// Each row's line is followed by one known line. Reading that second mapping correctly, then
// reaching the end, shows the row's line was consumed up to its newline.
class TestMapsReader : public QObject
{
    Q_OBJECT

private slots:
    void readsEachKindOfLine_data()
    {
        // The readable column mirrors the r flag: the "---p" guard page and the "--xp" vsyscall
        // mapping are the rows without it.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<quintptr>("start");
        QTest::addColumn<quintptr>("end");
        QTest::addColumn<bool>("readable");

        // The path comes after a run of padding spaces, which the reader must skip past.
        QTest::addRow("program") << QByteArray(
            "55d0c0a00000-55d0c0a21000 r-xp 00021000 fe:01 1835260    "
            "                /usr/bin/tamarune\n")
                                 << quintptr(0x55d0c0a00000) << quintptr(0x55d0c0a21000) << true;
        QTest::addRow("path with spaces")
            << QByteArray("7f3a1c200000-7f3a1c228000 r--p 00000000 fe:01 2 /home/a b/My Apps/"
                          "lib x.so\n")
            << quintptr(0x7f3a1c200000) << quintptr(0x7f3a1c228000) << true;
        QTest::addRow("deleted file")
            << QByteArray("7f3a1c000000-7f3a1c100000 rw-s 00000000 00:01 7 /memfd:shm (deleted)\n")
            << quintptr(0x7f3a1c000000) << quintptr(0x7f3a1c100000) << true;
        QTest::addRow("anonymous")
            << QByteArray("7f3a1bfff000-7f3a1c000000 rw-p 00000000 00:00 0 \n")
            << quintptr(0x7f3a1bfff000) << quintptr(0x7f3a1c000000) << true;
        QTest::addRow("guard page")
            << QByteArray("7f3a1b7fe000-7f3a1b7ff000 ---p 00000000 00:00 0\n")
            << quintptr(0x7f3a1b7fe000) << quintptr(0x7f3a1b7ff000) << false;
        QTest::addRow("vdso") << QByteArray(
            "7ffd5a3f3000-7ffd5a3f5000 r-xp 00000000 00:00 0          [vdso]\n")
                              << quintptr(0x7ffd5a3f3000) << quintptr(0x7ffd5a3f5000) << true;
        QTest::addRow("vsyscall, at the top of the address space")
            << QByteArray("ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0  [vsyscall]\n")
            << quintptr(0xffffffffff600000) << quintptr(0xffffffffff601000) << false;
        // The reader's buffer holds 4096 bytes.
        QTest::addRow("longer than the buffer")
            << lineOfLength(5000) << quintptr(0x7f0000000000) << quintptr(0x7f0000001000) << true;
        // With a 4090-byte line, a first 4096-byte read ends six bytes into the next line, so the
        // address "123456789abc" is split between two reads.
        QTest::addRow("next address cut by the buffer's end")
            << lineOfLength(4090) << quintptr(0x7f0000000000) << quintptr(0x7f0000001000) << true;
    }

    void readsEachKindOfLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(quintptr, start);
        QFETCH(quintptr, end);
        QFETCH(bool, readable);
        const QString path = scratch.filePath(QStringLiteral("maps"));
        // The second line is anonymous, with no path after its inode.
        QVERIFY(
            FileContent::write(path, line + "123456789abc-123456789def rw-p 00000000 00:00 0\n"));

        MapsReader maps(QFile::encodeName(path).constData());
        MapsReader::Mapping mapping;
        QVERIFY(maps.next(mapping));
        QCOMPARE(mapping.start, start);
        QCOMPARE(mapping.end, end);
        QCOMPARE(mapping.readable, readable);
        QVERIFY(maps.next(mapping));
        QCOMPARE(mapping.start, quintptr(0x123456789abc));
        QCOMPARE(mapping.end, quintptr(0x123456789def));
        QVERIFY(mapping.readable);
        // After the last line, next returns false at the end of the file.
        QVERIFY(!maps.next(mapping));
    }

private:
    // Removed with the maps file when the test object is destroyed.
    QTemporaryDir scratch;
};

QTEST_GUILESS_MAIN(TestMapsReader)
#include "tst_MapsReader.moc"
