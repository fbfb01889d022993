#include "QMLExtensions/UICategoryID.h"
#include "TamaruneApp.h"
#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

class TestTamaruneApp : public QObject
{
    Q_OBJECT

private slots:
    void initializeLoadsTheSettings()
    {
        TestEnvironment test;
        QVERIFY(
            test.writeFile(QStringLiteral("settings.json"), R"({"todoReminderSelectedIndex":3})"));
        TamaruneApp app(test.environment());
        QCOMPARE(app.getSettingsModel().getTodoReminderSelectedIndex(), 2);
        app.initialize();
        QCOMPARE(app.getSettingsModel().getTodoReminderSelectedIndex(), 3);
    }

    void qmlSeesThePublishedObjectsAndTypes()
    {
        TestEnvironment test;
        TamaruneApp app(test.environment());
        app.initialize();
        QQmlEngine engine;
        app.setupUI(engine.rootContext());

        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml 2.15
            import Tamarune 1.0
            QtObject {
                property int reminder: settings.todoReminderSelectedIndex
                property bool hasApp: tamaruneApp !== null && typeof tamaruneApp.shutdown === "function"
                property bool debugFlag: debug
                property int todo: UICategory.Todo
                property int removed: UICategory.Removed
                property int thisMonth: UICategory.ThisMonth
            })",
            QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("reminder").toInt(), 2);
        QCOMPARE(object->property("hasApp").toBool(), true);
        QCOMPARE(object->property("debugFlag").toBool(), false);
        QCOMPARE(object->property("todo").toInt(), 4);
        QCOMPARE(object->property("removed").toInt(), 7);
        QCOMPARE(object->property("thisMonth").toInt(), 3);

        QVERIFY(QMetaType::type("CategoryID") != QMetaType::UnknownType);
        QCOMPARE(
            QMetaType::type("CategoryID"), qMetaTypeId<QMLExtensions::UICategoryID::CategoryID>());
    }

    void uiCategoryCannotBeCreated()
    {
        TestEnvironment test;
        TamaruneApp app(test.environment());
        app.initialize();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import Tamarune 1.0\nUICategory {}\n", QUrl());
        QVERIFY(component.isError());
        QVERIFY2(
            component.errorString().contains(QStringLiteral("Cannot create UICategory in Qml")),
            qPrintable(component.errorString()));
    }

    void shutdownCarriesOutPendingSaves()
    {
        TestEnvironment test;
        TamaruneApp app(test.environment());
        app.initialize();
        app.getSettingsModel().setShowTaskBarProgress(false);
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(test.filePath(QStringLiteral("settings.json"))));

        app.shutdown();
        const QJsonObject saved
            = QJsonDocument::fromJson(test.readFile(QStringLiteral("settings.json"))).object();
        QCOMPARE(saved.value("showTaskbarProgress"), QJsonValue(false));
        QVERIFY(!app.getSettingsModel().hasPendingAction());
    }

    void upgradeNowAnnouncesTheUpgrade()
    {
        TestEnvironment test;
        TamaruneApp app(test.environment());
        QSignalSpy spy(&app, &TamaruneApp::upgradeInitiated);
        app.upgradeNow();
        QCOMPARE(spy.count(), 1);
    }

    void nullWindowIsReported()
    {
        TestEnvironment test;
        TamaruneApp app(test.environment());
        QTest::ignoreMessage(QtWarningMsg, "Window is nullptr");
        app.setupWindow(nullptr);
    }
};

QTEST_MAIN(TestTamaruneApp)
#include "tst_TamaruneApp.moc"
