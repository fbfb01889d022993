// Which part of the crashed thread's stack a dump holds, found in a copy of /proc/self/maps.

#include "CrashReporting/CrashedStack.h"
#include "CrashReporting/MapsReader.h"

#include "FileContent.h"

#include <QTemporaryDir>
#include <QtTest>

using CrashReporting::CrashedStack;
using CrashReporting::MapsReader;

namespace {

// The program, a worker's 8 MiB stack below its guard page, and the main thread's stack.
const QByteArray maps = "555555554000-555555556000 r--p 00000000 fe:01 1 /usr/bin/tamarune\n"
                        "7f0000000000-7f0000001000 ---p 00000000 00:00 0\n"
                        "7f0000001000-7f0000801000 rw-p 00000000 00:00 0\n"
                        "7ffffffde000-7ffffffff000 rw-p 00000000 00:00 0  [stack]\n"
                        "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0  [vsyscall]\n";

} // namespace

// Each row writes the same maps text to a file and checks the range that CrashedStack::around
// returns for a stack pointer.
class TestCrashedStack : public QObject
{
    Q_OBJECT

private slots:
    void holdsTheStackAroundItsPointer_data()
    {
        QTest::addColumn<quintptr>("stackPointer");
        QTest::addColumn<quintptr>("low");
        QTest::addColumn<quintptr>("high");

        // The deep row: pointer 0x7f0000400000 gives a low end 0x80 bytes below it, at
        // 0x7f00003fff80, and a high end 0x100000 bytes above that low end.
        QTest::addRow("deep in a stack: the red zone and a mebibyte above it")
            << quintptr(0x7f0000400000) << quintptr(0x7f00003fff80) << quintptr(0x7f00004fff80);
        QTest::addRow("near the top: up to the stack's end")
            << quintptr(0x7fffffff0000) << quintptr(0x7ffffffeff80) << quintptr(0x7ffffffff000);
        // The range would start at 0x7f0000000fc0, but it is clipped to the mapping's start at
        // 0x7f0000001000, and the high end is still one mebibyte above the clipped start.
        QTest::addRow("red zone cut at the stack's start")
            << quintptr(0x7f0000001040) << quintptr(0x7f0000001000) << quintptr(0x7f0000101000);
        // The pointer lies in the "---p" guard mapping, so the range starts at the next mapping,
        // 0x7f0000001000.
        QTest::addRow("overflowed into the guard page: the stack above it")
            << quintptr(0x7f0000000800) << quintptr(0x7f0000001000) << quintptr(0x7f0000101000);
        QTest::addRow("between mappings, far below a stack: none")
            << quintptr(0x600000000000) << quintptr(0) << quintptr(0);
        // The vsyscall mapping is "--xp", not readable, so the range is empty (0, 0).
        QTest::addRow("in a mapping that cannot be read: none")
            << quintptr(0xffffffffff600800) << quintptr(0) << quintptr(0);
    }

    void holdsTheStackAroundItsPointer()
    {
        QFETCH(quintptr, stackPointer);
        QFETCH(quintptr, low);
        QFETCH(quintptr, high);
        const QString path = scratch.filePath(QStringLiteral("maps"));
        QVERIFY(FileContent::write(path, maps));

        // The reader opens the file by its encoded path, the same way it would open
        // /proc/self/maps.
        MapsReader reader(QFile::encodeName(path).constData());
        const CrashedStack stack = CrashedStack::around(stackPointer, reader);
        QCOMPARE(stack.low, low);
        QCOMPARE(stack.high, high);
    }

private:
    // Removed with the maps file when the test object is destroyed.
    QTemporaryDir scratch;
};

QTEST_GUILESS_MAIN(TestCrashedStack)
#include "tst_CrashedStack.moc"
