/*
 * Declares the settings model as a QObject with one property per preference. Each property has a
 * getter, a setter that emits its change signal, and a field that holds the value. Invokable
 * methods read and store the main window's geometry through the meta-object system. Preferences
 * live in settingsObject and reach settings.json through settingsConfig, while the geometry lives
 * in geometryState. DelayedActionEntity supplies the delayed write that ends in doOnTimer().
 */
#pragma once

#include "Common/DelayedActionEntity.h"
#include "Common/JsonObjectMap.h"
#include "Common/LocalConfig.h"
#include "Common/StatefulEntity.h"

#include <QObject>
#include <QRect>

#include <memory>

namespace Common {
class IClock;
class ISystemEnvironment;
} // namespace Common

namespace Models {

// The user's preferences (settings.json) and the main window's geometry (states/settings.json).
class SettingsModel : public QObject, public Common::DelayedActionEntity
{
    Q_OBJECT
    Q_INTERFACES(Common::DelayedActionEntity)
    Q_PROPERTY(bool showTaskBarProgress READ getShowTaskBarProgress WRITE setShowTaskBarProgress
            NOTIFY showTaskBarProgressChanged)
    Q_PROPERTY(bool showProgressNotifications READ getShowProgressNotifications WRITE
            setShowProgressNotifications NOTIFY showProgressNotificationsChanged)
    Q_PROPERTY(bool useSimplifiedUI READ getUseSimplifiedUI NOTIFY useSimplifiedUIChanged)
    Q_PROPERTY(int selectedThemeIndex READ getSelectedThemeIndex WRITE setSelectedThemeIndex NOTIFY
            selectedThemeIndexChanged)
    Q_PROPERTY(int selectedTaskCategory READ getSelectedTaskCategory WRITE setSelectedTaskCategory
            NOTIFY selectedTaskCategoryChanged)
    Q_PROPERTY(int todoReminderSelectedIndex READ getTodoReminderSelectedIndex WRITE
            setTodoReminderSelectedIndex NOTIFY todoReminderSelectedIndexChanged)
    Q_PROPERTY(
        bool showTrayIcon READ getShowTrayIcon WRITE setShowTrayIcon NOTIFY showTrayIconChanged)
    Q_PROPERTY(bool checkForUpdates READ getCheckForUpdates WRITE setCheckForUpdates NOTIFY
            checkForUpdatesChanged)
    Q_PROPERTY(bool playSound READ getPlaySound WRITE setPlaySound NOTIFY playSoundChanged)
    Q_PROPERTY(bool pauseWhileAsleep READ getPauseWhileAsleep WRITE setPauseWhileAsleep NOTIFY
            pauseWhileAsleepChanged)
    Q_PROPERTY(
        int breakMinutes READ getBreakMinutes WRITE setBreakMinutes NOTIFY breakMinutesChanged)

public:
    SettingsModel(
        Common::ISystemEnvironment &environment, Common::IClock &clock, QObject *parent = nullptr);
    ~SettingsModel() override;

    // Until this runs, each field holds its initial value and geometryState has not been
    // initialised.
    void load();

    bool getShowTaskBarProgress() const { return showTaskBarProgress; }
    bool getShowProgressNotifications() const { return showProgressNotifications; }
    // Always false, and there is no setter.
    bool getUseSimplifiedUI() const { return false; }
    int getSelectedThemeIndex() const { return selectedThemeIndex; }
    int getSelectedTaskCategory() const { return selectedTaskCategory; }
    // An index that getTodoReminderIntervalMs() turns into milliseconds.
    int getTodoReminderSelectedIndex() const { return todoReminderSelectedIndex; }
    bool getShowTrayIcon() const { return showTrayIcon; }
    // Whether the program may contact its server: the update check and the configuration.
    bool getCheckForUpdates() const { return checkForUpdates; }
    bool getPlaySound() const { return playSound; }
    bool getPauseWhileAsleep() const { return pauseWhileAsleep; }
    // 5, 10 or 15.
    int getBreakMinutes() const { return breakMinutes; }

    void setShowTaskBarProgress(bool value);
    void setShowProgressNotifications(bool value);
    void setSelectedThemeIndex(int value);
    void setSelectedTaskCategory(int value);
    void setTodoReminderSelectedIndex(int value);
    void setShowTrayIcon(bool value);
    void setCheckForUpdates(bool value);
    void setPlaySound(bool value);
    void setPauseWhileAsleep(bool value);
    // Any other length falls back to 5 minutes.
    void setBreakMinutes(int value);

    // 15, 30 or 60 minutes in milliseconds; 60 for any index other than 1 and 2.
    int getTodoReminderIntervalMs() const;

    // Each returns the stored coordinate when it lies in [0, max), and otherwise the given
    // default.
    Q_INVOKABLE int getAppPosX(int defaultPosX, int maxPosX) const;
    Q_INVOKABLE int getAppPosY(int defaultPosY, int maxPosY) const;
    // Each geometry setter stores into the geometry state and calls justChanged(), as a preference
    // change does.
    Q_INVOKABLE void setAppPosX(int x);
    Q_INVOKABLE void setAppPosY(int y);
    // Return the stored size unchecked, or the default when none is stored.
    Q_INVOKABLE int getAppHeight(int defaultHeight) const;
    Q_INVOKABLE int getAppWidth(int defaultWidth) const;
    Q_INVOKABLE void setAppWidth(int width);
    Q_INVOKABLE void setAppHeight(int height);
    // The geometry to open the main window with: the stored size within the window's limits
    // and the available screen, the stored position where it lies on the desktop (else
    // centred), and in any case a title bar that lies on a screen, so the window can be moved.
    Q_INVOKABLE QRect restoredGeometry(int defaultWidth, int defaultHeight, int minimumWidth,
        int minimumHeight, int maximumWidth, int maximumHeight) const;
    // Writes both files now; false when either write failed.
    Q_INVOKABLE bool save();

signals:
    void showTaskBarProgressChanged(bool value);
    void showProgressNotificationsChanged(bool value);
    void useSimplifiedUIChanged(bool value);
    void selectedThemeIndexChanged(int value);
    void selectedTaskCategoryChanged(int value);
    void remindAboutPendingTodoChanged(bool value);
    void todoReminderSelectedIndexChanged(bool value);
    void showTrayIconChanged(bool value);
    void checkForUpdatesChanged(bool value);
    void playSoundChanged(bool value);
    void pauseWhileAsleepChanged(bool value);
    void breakMinutesChanged(int value);
    // Emitted only after settings.json was written; a geometry sync does not emit it.
    void settingsSaved();

protected:
    void doOnTimer() override;

private:
    void doReadAllValues();
    bool doSaveAllValues();
    // Shared by the four geometry setters.
    void setGeometryValue(const QString &key, int value);

    // Holds the window geometry in its own state, apart from settings.json.
    Common::StatefulEntity geometryState;
    Common::LocalConfig settingsConfig;
    // The whole settings.json object as read, so keys the model does not know survive a save;
    // load() replaces it with the map read from the file.
    std::shared_ptr<Common::JsonObjectMap> settingsObject
        = std::make_shared<Common::JsonObjectMap>();
    int selectedThemeIndex = 0;
    int selectedTaskCategory = 0;
    // 2 is the 30-minute interval.
    int todoReminderSelectedIndex = 2;
    bool showTaskBarProgress = true;
    bool showProgressNotifications = true;
    bool showTrayIcon = true;
    bool checkForUpdates = true;
    // The end of a run is heard.
    bool playSound = true;
    bool pauseWhileAsleep = true;
    int breakMinutes = 5;
};

} // namespace Models
