/*
 * Checks that a registered InstanceActivation answers the org.freedesktop.Application calls
 * Activate, Open and ActivateAction with one activationRequested signal. The signal carries the
 * "activation-token" entry of the call's platform-data map, or an empty string when the map has
 * none. The call comes from a separate "launcher" connection on the same private bus, the way
 * another process would send it.
 */
#include "Platform/InstanceActivation.h"
#include "PrivateSessionBus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest>

using Platform::InstanceActivation;

// The running instance's door as launchers and a second start knock on it: the freedesktop
// Application interface, its platform data carrying the Wayland activation token.
class TestInstanceActivation : public QObject
{
    Q_OBJECT

private slots:
    void requestCarriesItsToken_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("token");

        // The extra desktop-startup-id entry shows that only activation-token is taken as the
        // token.
        const QVariantMap withToken { { QStringLiteral("activation-token"), QStringLiteral("t-1") },
            { QStringLiteral("desktop-startup-id"), QStringLiteral("ignored") } };
        QTest::addRow("Activate with a token")
            << "Activate" << QVariantList { withToken } << QStringLiteral("t-1");
        QTest::addRow("Activate without")
            << "Activate" << QVariantList { QVariantMap() } << QString();
        // Platform data is always the last argument: Open takes a list of files before it,
        // ActivateAction an action name and its parameters.
        QTest::addRow("Open with a token")
            << "Open" << QVariantList { QStringList(), withToken } << QStringLiteral("t-1");
        QTest::addRow("ActivateAction with a token")
            << "ActivateAction" << QVariantList { QString(), QVariantList(), withToken }
            << QStringLiteral("t-1");
    }

    void requestCarriesItsToken()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, token);
        PrivateSessionBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.errorString()));
        InstanceActivation running(bus.connect(QStringLiteral("running")));
        QVERIFY(running.registerInstance());
        QSignalSpy requests(&running, &InstanceActivation::activationRequested);

        QDBusMessage call = QDBusMessage::createMethodCall(InstanceActivation::serviceName,
            InstanceActivation::objectPath, QStringLiteral("org.freedesktop.Application"), method);
        call.setArguments(arguments);
        // send does not wait for a reply, so the signal is polled for below.
        QVERIFY(bus.connect(QStringLiteral("launcher")).send(call));

        QTRY_COMPARE(requests.count(), 1);
        // The first recorded emission, and its first argument, is the token.
        QCOMPARE(requests.first().first().toString(), token);
    }
};

QTEST_GUILESS_MAIN(TestInstanceActivation)
#include "tst_InstanceActivation.moc"
