// The floor Tamarune is measured against: a bare Qt Quick Controls 2 window of the same size,
// which after a click ticks a label once a second, as a countdown does.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/bare.qml")));
    return engine.rootObjects().isEmpty() ? 1 : application.exec();
}
