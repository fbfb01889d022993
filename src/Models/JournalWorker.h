#pragma once

#include "Common/Worker.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace Common {
class IClock;
} // namespace Common

namespace Models {

class JournalDatabase;

// The journal's own thread: it opens the database there, where its connection must live, and
// runs the requests given to it in order. A cancel lets it finish what was asked before, so a
// run recorded as the program closes still reaches the file.
class JournalWorker : public Common::Worker
{
    Q_OBJECT

public:
    using Request = std::function<void(JournalDatabase &)>;

    JournalWorker(const QString &filePath, const QString &tasksJsonPath, bool memoryOnly,
        const Common::IClock &clock);

    // Any thread.
    void submit(Request request);

signals:
    // On the worker's thread, once, with whether there is a journal to use.
    void opened(bool usable);

protected:
    void run() override;
    void cancelRequested() override;

private:
    QString filePath;
    QString tasksJsonPath;
    const Common::IClock &clock;
    bool memoryOnly = false;
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<Request> queue;
};

} // namespace Models
