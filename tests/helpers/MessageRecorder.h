#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

// Records every Qt log message while it lives, so a test can assert what was logged and how
// often. It replaces QtTest's own handler for that time, so QTest::ignoreMessage does not apply.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();

    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList messages(QtMsgType type) const;
    int count(QtMsgType type, const QString &containing = QString()) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QList<QPair<QtMsgType, QString>> recorded;
    QtMessageHandler previous = nullptr;
    MessageRecorder *outer = nullptr;
};
