#include "app/startup/startup.h"
#include "core/util/heap.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

int main(int argc, char *argv[])
{
    Heap::keepFreedMemory();
    QGuiApplication app(argc, argv);
    Startup::prepareApplication();
    const Startup::Options options = Startup::parseArguments(app.arguments());
    QQmlApplicationEngine engine;
    if (!Startup::start(engine, options))
        return 1;
    return app.exec();
}
