/*
 * Keeps the user's preferences in memory, reads them from settings.json through a LocalConfig and
 * writes them back. The main window's geometry is kept in a separate state held by a
 * StatefulEntity. load() reads the file once into a shared map and passes each value through its
 * setter. A setter that changes a value emits its signal and calls justChanged(). doOnTimer()
 * writes the preferences; save() writes the preferences and the geometry at once.
 */
#include "SettingsModel.h"

#include "Common/IClock.h"
#include "Common/ISystemEnvironment.h"
#include "Common/ITimer.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QtDebug>

namespace Models {

namespace {
// Keys of settings.json; renaming one loses that preference's stored value.
const QString showTaskbarProgressKey = QStringLiteral("showTaskbarProgress");
const QString showProgressNotificationsKey = QStringLiteral("showProgressNotifications");
const QString selectedThemeIndexKey = QStringLiteral("selectedThemeIndex");
const QString selectedTaskCategoryKey = QStringLiteral("selectedTaskCategory");
const QString todoReminderSelectedIndexKey = QStringLiteral("todoReminderSelectedIndex");
const QString showTrayIconKey = QStringLiteral("showTrayIcon");
const QString checkForUpdatesKey = QStringLiteral("checkForUpdates");
const QString playSoundKey = QStringLiteral("playSound");
const QString pauseWhileAsleepKey = QStringLiteral("pauseWhileAsleep");
const QString breakMinutesKey = QStringLiteral("breakMinutes");
// Used both for a missing key and for any length setBreakMinutes does not offer.
constexpr int defaultBreakMinutes = 5;

// Keys of the geometry state, not of settings.json.
const QString appWindowXKey = QStringLiteral("appWindowX");
const QString appWindowYKey = QStringLiteral("appWindowY");
const QString appWindowWidthKey = QStringLiteral("appWindowWidth");
const QString appWindowHeightKey = QStringLiteral("appWindowHeight");

constexpr int minuteMs = 60 * 1000;
// Enough of the title bar to take hold of and drag.
constexpr int titleBarHeight = 30;
// At least this many pixels of the title bar's width, or the whole width of a narrower window,
// must lie on one screen.
constexpr int titleBarGrip = 100;

// Each screen is tested alone, against the window's top 30 pixels, and must hold the title bar's
// top edge and enough of its width. For example, an 800-wide window at x 1880 on a single
// 1920-wide screen shows 40 pixels, under 100, so it fails. A window whose top lies above every
// screen fails the top test.
bool titleBarReachable(const QRect &window)
{
    const QRect titleBar(window.x(), window.y(), window.width(), titleBarHeight);
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(titleBar);
        if (shown.top() == titleBar.top() && shown.width() >= qMin(window.width(), titleBarGrip)) {
            return true;
        }
    }
    return false;
}

// Whether every preference the model knows holds a value of its type; a save replaces the
// others with the defaults.
bool hasExpectedTypes(const Common::JsonObjectMap &object)
{
    // Booleans: a key that is present must hold true or false; a missing key passes, as the read
    // falls back to its default.
    for (const QString &key : { showTaskbarProgressKey, showProgressNotificationsKey,
             showTrayIconKey, checkForUpdatesKey, playSoundKey, pauseWhileAsleepKey }) {
        if (object.contains(key) && !object.value(key).isBool()) {
            return false;
        }
    }
    for (const QString &key : { selectedThemeIndexKey, selectedTaskCategoryKey,
             todoReminderSelectedIndexKey, breakMinutesKey }) {
        if (!object.contains(key)) {
            continue;
        }
        const QJsonValue value = object.value(key);
        // Integers: the value must be a number with no fraction, so 3 passes and 2.5 or the string
        // "3" fails.
        if (!value.isDouble() || value.toDouble() != double(value.toInt(0))) {
            return false;
        }
    }
    return true;
}
} // namespace

SettingsModel::SettingsModel(
    Common::ISystemEnvironment &environment, Common::IClock &clock, QObject *parent)
    : QObject(parent)
    , Common::DelayedActionEntity(clock.createTimer(this), 1000, 5)
    , geometryState(QStringLiteral("settings"), environment, clock)
    , settingsConfig(environment.path({ QStringLiteral("settings.json") }),
          environment.getIsInMemoryOnly(), clock, environment.getSaveStatus())
{ }

SettingsModel::~SettingsModel()
{
    flushPendingAction();
}

void SettingsModel::load()
{
    qDebug() << "#";
    // The model takes ownership of the map that readObject returns; doSaveAllValues later writes
    // into the same map.
    settingsObject = std::shared_ptr<Common::JsonObjectMap>(settingsConfig.readObject());
    // The values are still read afterwards, and toBool and toInt give the defaults in place of the
    // wrongly typed ones.
    if (!hasExpectedTypes(*settingsObject)) {
        settingsConfig.keepAside("unexpected");
    }
    // Reads the geometry state that the position and size getters use.
    geometryState.init();
    // Each value goes through its setter, so listeners get the change signals and a break length
    // of 7 becomes 5. Any value that differs from the member's initial value also calls
    // justChanged().
    doReadAllValues();
}

bool SettingsModel::save()
{
    // This writes whatever was pending; the timer would only write it again.
    cancelPendingAction();
    const bool preferencesSaved = doSaveAllValues();
    // Both writes are tried even when the first fails, and the result is true only if both
    // succeed.
    const bool geometrySaved = geometryState.sync();
    return preferencesSaved && geometrySaved;
}

void SettingsModel::doReadAllValues()
{
    qDebug() << "#";
    const Common::JsonObjectMap &object = *settingsObject;
    // Each default here equals the member's initial value, so a missing key changes nothing and
    // emits nothing.
    setShowTaskBarProgress(object.value(showTaskbarProgressKey).toBool(true));
    setShowProgressNotifications(object.value(showProgressNotificationsKey).toBool(true));
    setSelectedThemeIndex(object.value(selectedThemeIndexKey).toInt(0));
    setSelectedTaskCategory(object.value(selectedTaskCategoryKey).toInt(0));
    setTodoReminderSelectedIndex(object.value(todoReminderSelectedIndexKey).toInt(2));
    setShowTrayIcon(object.value(showTrayIconKey).toBool(true));
    setCheckForUpdates(object.value(checkForUpdatesKey).toBool(true));
    setPlaySound(object.value(playSoundKey).toBool(true));
    setPauseWhileAsleep(object.value(pauseWhileAsleepKey).toBool(true));
    setBreakMinutes(object.value(breakMinutesKey).toInt(defaultBreakMinutes));
}

bool SettingsModel::doSaveAllValues()
{
    qDebug() << "#";
    Common::JsonObjectMap &object = *settingsObject;
    // Only the model's own keys are overwritten; any other key read from the file stays in the map
    // and is written back.
    object.insert(showTaskbarProgressKey, showTaskBarProgress);
    object.insert(showProgressNotificationsKey, showProgressNotifications);
    object.insert(selectedThemeIndexKey, selectedThemeIndex);
    object.insert(selectedTaskCategoryKey, selectedTaskCategory);
    object.insert(todoReminderSelectedIndexKey, todoReminderSelectedIndex);
    object.insert(showTrayIconKey, showTrayIcon);
    object.insert(checkForUpdatesKey, checkForUpdates);
    object.insert(playSoundKey, playSound);
    object.insert(pauseWhileAsleepKey, pauseWhileAsleep);
    object.insert(breakMinutesKey, breakMinutes);
    // Listeners take settingsSaved for "on disk": a failed write keeps the values in memory
    // and the next change tries again.
    if (!settingsConfig.writeConfig(QJsonDocument(object))) {
        return false;
    }
    emit settingsSaved();
    return true;
}

void SettingsModel::setShowTaskBarProgress(bool value)
{
    qInfo() << value;
    if (showTaskBarProgress != value) {
        showTaskBarProgress = value;
        emit showTaskBarProgressChanged(value);
        justChanged();
    }
}

void SettingsModel::setShowProgressNotifications(bool value)
{
    qInfo() << value;
    if (showProgressNotifications != value) {
        showProgressNotifications = value;
        emit showProgressNotificationsChanged(value);
        justChanged();
    }
}

void SettingsModel::setSelectedThemeIndex(int value)
{
    qInfo() << value;
    if (selectedThemeIndex != value) {
        selectedThemeIndex = value;
        emit selectedThemeIndexChanged(value);
        justChanged();
    }
}

void SettingsModel::setSelectedTaskCategory(int value)
{
    qInfo() << value;
    if (selectedTaskCategory != value) {
        selectedTaskCategory = value;
        emit selectedTaskCategoryChanged(value);
        justChanged();
    }
}

void SettingsModel::setTodoReminderSelectedIndex(int value)
{
    qInfo() << value;
    if (todoReminderSelectedIndex != value) {
        todoReminderSelectedIndex = value;
        emit todoReminderSelectedIndexChanged(value != 0);
        justChanged();
    }
}

void SettingsModel::setShowTrayIcon(bool value)
{
    qInfo() << value;
    if (showTrayIcon != value) {
        showTrayIcon = value;
        emit showTrayIconChanged(value);
        justChanged();
    }
}

void SettingsModel::setCheckForUpdates(bool value)
{
    qInfo() << value;
    if (checkForUpdates != value) {
        checkForUpdates = value;
        emit checkForUpdatesChanged(value);
        justChanged();
    }
}

void SettingsModel::setPlaySound(bool value)
{
    qInfo() << value;
    if (playSound != value) {
        playSound = value;
        emit playSoundChanged(value);
        justChanged();
    }
}

void SettingsModel::setPauseWhileAsleep(bool value)
{
    qInfo() << value;
    if (pauseWhileAsleep != value) {
        pauseWhileAsleep = value;
        emit pauseWhileAsleepChanged(value);
        justChanged();
    }
}

void SettingsModel::setBreakMinutes(int value)
{
    qInfo() << value;
    // 7 or 0 becomes 5, which then emits only if the current length is not already 5.
    if (value != 5 && value != 10 && value != 15) {
        value = defaultBreakMinutes;
    }
    if (breakMinutes != value) {
        breakMinutes = value;
        emit breakMinutesChanged(value);
        justChanged();
    }
}

int SettingsModel::getTodoReminderIntervalMs() const
{
    // Index 1 gives 15 minutes (900,000 ms) and 2 gives 30 minutes; 0 and any other index give 60
    // minutes.
    switch (todoReminderSelectedIndex) {
    case 1:
        return 15 * minuteMs;
    case 2:
        return 30 * minuteMs;
    default:
        return 60 * minuteMs;
    }
}

int SettingsModel::getAppPosX(int defaultPosX, int maxPosX) const
{
    const int value = geometryState.getState().value(appWindowXKey).toInt(defaultPosX);
    // A stored position is kept only from 0 up to, but not including, maxPosX; a negative or
    // larger one falls back to the default.
    return (value >= 0 && value < maxPosX) ? value : defaultPosX;
}

int SettingsModel::getAppPosY(int defaultPosY, int maxPosY) const
{
    const int value = geometryState.getState().value(appWindowYKey).toInt(defaultPosY);
    return (value >= 0 && value < maxPosY) ? value : defaultPosY;
}

int SettingsModel::getAppWidth(int defaultWidth) const
{
    // Not bounded here; restoredGeometry() fits the size to the limits.
    return geometryState.getState().value(appWindowWidthKey).toInt(defaultWidth);
}

int SettingsModel::getAppHeight(int defaultHeight) const
{
    return geometryState.getState().value(appWindowHeightKey).toInt(defaultHeight);
}

QRect SettingsModel::restoredGeometry(int defaultWidth, int defaultHeight, int minimumWidth,
    int minimumHeight, int maximumWidth, int maximumHeight) const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the window's maximum size is used as the available area.
    const QRect available = screen != nullptr ? screen->availableGeometry()
                                              : QRect(0, 0, maximumWidth, maximumHeight);
    const QSize screenSize = screen != nullptr ? screen->size() : available.size();
    // The available virtual size spans all screens, so a position on a second screen can pass the
    // bound in getAppPosX.
    const QSize desktop = screen != nullptr ? screen->availableVirtualSize() : available.size();

    const auto fit = [](int stored, int minimum, int maximum, int room) {
        // Caps the size at the smaller of the maximum and the room on screen, but never below the
        // minimum. For example, stored 2000, minimum 400, maximum 1600 and room 1200 give 1200;
        // with a room of 300 the cap is 400, so the result is 400.
        return qBound(minimum, stored, qMax(minimum, qMin(maximum, room)));
    };
    const int width = fit(getAppWidth(defaultWidth), minimumWidth, maximumWidth, available.width());
    const int height
        = fit(getAppHeight(defaultHeight), minimumHeight, maximumHeight, available.height());
    // The default centres the window on the primary screen's full size: a 1920-wide screen and an
    // 800-wide window give x 560. The bound keeps the whole window width inside the desktop.
    QRect geometry(getAppPosX((screenSize.width() - width) / 2, desktop.width() - width),
        getAppPosY((screenSize.height() - height) / 2, desktop.height() - height), width, height);
    if (!titleBarReachable(geometry)) {
        qInfo() << "Stored window position" << geometry.topLeft() << "is off the screens";
        // Centred in the primary screen's available area, including that area's offset on the
        // desktop.
        geometry.moveTo(available.x() + (available.width() - width) / 2,
            available.y() + (available.height() - height) / 2);
    }
    return geometry;
}

void SettingsModel::setAppPosX(int x)
{
    setGeometryValue(appWindowXKey, x);
}
void SettingsModel::setAppPosY(int y)
{
    setGeometryValue(appWindowYKey, y);
}
void SettingsModel::setAppWidth(int width)
{
    setGeometryValue(appWindowWidthKey, width);
}
void SettingsModel::setAppHeight(int height)
{
    setGeometryValue(appWindowHeightKey, height);
}

void SettingsModel::setGeometryValue(const QString &key, int value)
{
    qDebug() << key << value;
    // A geometry change shares the preferences' delayed write.
    geometryState.getState().insert(key, value);
    justChanged();
}

void SettingsModel::doOnTimer()
{
    // Writes only settings.json, not the geometry state, and the result is dropped.
    doSaveAllValues();
}

} // namespace Models
