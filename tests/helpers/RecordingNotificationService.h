/*
 * Implements the notification service by recording calls instead of showing anything. Each call
 * appends its name to calls, in order, and calls with useful arguments also keep them in a list of
 * their own, so a test can check both the sequence and the values. setRunStatus, setTrayActions
 * and setSoundPlayer keep their arguments but add no name to calls. clear() empties the four
 * recorded lists but leaves the tray actions and sound player as they are.
 */
#pragma once

#include "Services/INotificationService.h"

#include <QPair>
#include <QString>
#include <QStringList>

// Stands in for the desktop shell: records what the timer asks of it, in order.
class RecordingNotificationService : public Services::INotificationService
{
public:
    struct Message
    {
        QString title;
        QString text;
        MessageKind kind = MessageKind::Progress;
    };

    void sendNotification(const QString &title, const QString &message, MessageKind kind) override
    {
        messages.append({ title, message, kind });
        calls.append(QStringLiteral("sendNotification"));
    }
    void flashWindow() override { calls.append(QStringLiteral("flashWindow")); }
    void setWindow(QWindow *) override { calls.append(QStringLiteral("setWindow")); }
    void raiseWindow() override { calls.append(QStringLiteral("raiseWindow")); }
    void setProgress(double value) override
    {
        progress.append(value);
        calls.append(QStringLiteral("setProgress"));
    }
    void startInterval(bool enabled) override
    {
        // The flag is folded into the name, so events() tells an enabled interval from a disabled
        // one.
        calls.append(enabled ? QStringLiteral("startInterval(true)")
                             : QStringLiteral("startInterval(false)"));
    }
    void endInterval() override { calls.append(QStringLiteral("endInterval")); }
    void reset() override { calls.append(QStringLiteral("reset")); }
    // Kept apart from the calls: the tray's tooltip follows the minutes of every run.
    void setRunStatus(const QString &toolTip, bool underWay) override
    {
        runStatuses.append({ toolTip, underWay });
    }
    // Only the latest actions are kept; each call replaces the previous ones.
    void setTrayActions(const TrayActions &actions) override { trayActions = actions; }
    void setSoundPlayer(Platform::ISoundPlayer *player) override { soundPlayer = player; }

    // The calls other than the per-tick progress updates.
    QStringList events() const
    {
        // Works on a copy, so calls keeps everything: calls {setProgress, flashWindow,
        // setProgress, reset} gives {flashWindow, reset}.
        QStringList result = calls;
        result.removeAll(QStringLiteral("setProgress"));
        return result;
    }
    void clear()
    {
        calls.clear();
        messages.clear();
        progress.clear();
        runStatuses.clear();
    }

    QStringList calls;
    QList<Message> messages;
    QList<double> progress;
    QList<QPair<QString, bool>> runStatuses;
    TrayActions trayActions;
    Platform::ISoundPlayer *soundPlayer = nullptr;
};
