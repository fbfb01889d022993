// tamarune-logcat: prints Tamarune's log files in clear text, and follows the current one.
//
// Log lines are stored ROT47-rotated; the lines of a crash report are stored as they are. Each
// line is therefore shown in whichever form reads as text: a line whose rotation starts with the
// log's time stamp (or is the worker's closing line) is a rotated log line; otherwise the form
// with more lower-case letters in the line's start wins, since rotation turns letters into
// digits and punctuation. Control characters are shown escaped ("\x1b"), the tab aside: a log
// file is no way to send a terminal commands.

#include "Common/ControlCharacters.h"
#include "Common/Rot47.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto followPollInterval = std::chrono::milliseconds(200);
constexpr std::size_t readBlockBytes = std::size_t { 64 } * 1024;
// Enough of a line's start to tell whether it is rotated.
constexpr std::size_t formDecidingBytes = std::size_t { 4 } * 1024;

const char usage[] = "Usage: tamarune-logcat [-f] FILE...\n"
                     "Prints Tamarune log files in clear text, one file after the other.\n"
                     "\n"
                     "  -f, --follow  after the files, keep printing what is added to the last\n"
                     "                one, as the running program writes it (Ctrl+C ends)\n"
                     "  -h, --help    print this help\n"
                     "\n"
                     "Log files are in the logs folder of Tamarune's data folder, normally\n"
                     "~/.local/share/Tamarune/logs, named tamarune-<UTC start time>.log.\n";

std::string rotated(const std::string &line)
{
    std::string result = line;
    Common::rot47InPlace(result.data(), result.size());
    return result;
}

bool startsWithTimeStamp(const std::string &text)
{
    // "hh:mm:ss.zzz "
    static const char shape[] = "dd:dd:dd.ddd ";
    if (text.size() < sizeof(shape) - 1) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < sizeof(shape); ++i) {
        const char c = text[i];
        const bool fits = shape[i] == 'd' ? (c >= '0' && c <= '9') : c == shape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

std::size_t lowerCaseLetters(const std::string &text)
{
    std::size_t count = 0;
    for (const char c : text) {
        count += (c >= 'a' && c <= 'z') ? 1 : 0;
    }
    return count;
}

// Whether a line, judged by its start, is a rotated log line rather than one stored as it is.
bool isRotated(const std::string &start)
{
    const std::string decoded = rotated(start);
    if (startsWithTimeStamp(decoded) || decoded == "Logging stopped.") {
        return true;
    }
    if (startsWithTimeStamp(start)) {
        return false;
    }
    return lowerCaseLetters(decoded) > lowerCaseLetters(start);
}

// Reads a file in blocks and prints it line by line in clear text, with the control characters
// that a terminal would obey shown escaped. A line's form is judged by its first bytes only, and
// the rest of a long line is printed as it comes: time in proportion to the file, memory bounded
// whatever the length of a line. A last line without its newline waits for more, unless the
// reading is over.
class LinePrinter
{
public:
    explicit LinePrinter(int fd)
        : fd(fd)
    { }

    // False on a read error.
    bool printAvailable()
    {
        std::vector<char> block(readBlockBytes);
        while (true) {
            const ssize_t got = ::read(fd, block.data(), block.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                break;
            }
            consume(block.data(), static_cast<std::size_t>(got));
        }
        std::cout.flush();
        return true;
    }

    void printRest()
    {
        if (!head.empty() || form != Form::Undecided) {
            endLine();
        }
        std::cout.flush();
    }

private:
    enum class Form
    {
        Undecided,
        Rotated,
        AsStored,
    };

    void consume(const char *data, std::size_t size)
    {
        while (size > 0) {
            const auto *newline = static_cast<const char *>(std::memchr(data, '\n', size));
            const std::size_t length = newline != nullptr ? std::size_t(newline - data) : size;
            addToLine(data, length);
            if (newline == nullptr) {
                return;
            }
            endLine();
            data += length + 1;
            size -= length + 1;
        }
    }

    void addToLine(const char *data, std::size_t size)
    {
        if (form == Form::Undecided) {
            const std::size_t taken = std::min(size, formDecidingBytes - head.size());
            head.append(data, taken);
            if (head.size() < formDecidingBytes) {
                return;
            }
            decide();
            data += taken;
            size -= taken;
        }
        print(data, size);
    }

    void decide()
    {
        form = isRotated(head) ? Form::Rotated : Form::AsStored;
        std::string start;
        start.swap(head);
        print(start.data(), start.size());
    }

    void endLine()
    {
        if (!head.empty() && head.back() == '\r') {
            head.pop_back();
        }
        if (form == Form::Undecided) {
            decide();
        }
        // A carriage return held back at the end is the line end of a file written on Windows.
        if (!heldBack.empty() && heldBack != "\r") {
            writeClear(heldBack.data(), heldBack.size());
        }
        heldBack.clear();
        std::cout << '\n';
        form = Form::Undecided;
    }

    // Prints part of the current line. Its last byte waits when it may belong with the next
    // part: a carriage return before the newline, or the first byte of a C1 control.
    void print(const char *data, std::size_t size)
    {
        if (size == 0) {
            return;
        }
        std::string piece;
        piece.reserve(heldBack.size() + size);
        piece.append(heldBack).append(data, size);
        heldBack.clear();
        const char last = piece.back();
        if (last == '\r' || last == '\xc2') {
            heldBack.assign(1, last);
            piece.pop_back();
        }
        writeClear(piece.data(), piece.size());
    }

    void writeClear(const char *data, std::size_t size)
    {
        std::string text(data, size);
        if (form == Form::Rotated) {
            Common::rot47InPlace(text.data(), text.size());
        }
        Common::escapeControlCharacters(
            text.data(), text.size(), [](const char *piece, std::size_t length) {
                std::cout.write(piece, static_cast<std::streamsize>(length));
            });
    }

    int fd;
    Form form = Form::Undecided;
    // The start of the current line, until it is long enough to tell its form.
    std::string head;
    std::string heldBack;
};

int openFile(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::cerr << "tamarune-logcat: cannot open " << path << ": " << std::strerror(errno)
                  << '\n';
    }
    return fd;
}

bool printFile(const char *path)
{
    const int fd = openFile(path);
    if (fd < 0) {
        return false;
    }
    LinePrinter printer(fd);
    const bool ok = printer.printAvailable();
    printer.printRest();
    ::close(fd);
    if (!ok) {
        std::cerr << "tamarune-logcat: cannot read " << path << ": " << std::strerror(errno)
                  << '\n';
    }
    return ok;
}

// Runs until the process is ended. A file cut short (replaced or emptied) is read again from
// its start.
int follow(const char *path)
{
    int fd = openFile(path);
    if (fd < 0) {
        return 1;
    }
    LinePrinter printer(fd);
    off_t position = 0;
    while (true) {
        if (!printer.printAvailable()) {
            std::cerr << "tamarune-logcat: cannot read " << path << ": " << std::strerror(errno)
                      << '\n';
            return 1;
        }
        position = ::lseek(fd, 0, SEEK_CUR);
        std::this_thread::sleep_for(followPollInterval);
        struct stat status = {};
        if (::stat(path, &status) == 0 && status.st_size < position) {
            ::close(fd);
            fd = openFile(path);
            if (fd < 0) {
                return 1;
            }
            printer = LinePrinter(fd);
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    bool following = false;
    std::vector<const char *> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            std::cout << usage;
            return 0;
        }
        if (!optionsEnded && (argument == "-f" || argument == "--follow")) {
            following = true;
        } else if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            std::cerr << "tamarune-logcat: unknown option " << argument << '\n' << usage;
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::cerr << usage;
        return 2;
    }

    bool ok = true;
    const std::size_t printed = following ? files.size() - 1 : files.size();
    for (std::size_t i = 0; i < printed; ++i) {
        ok = printFile(files[i]) && ok;
    }
    if (following) {
        return follow(files.back());
    }
    return ok ? 0 : 1;
}
