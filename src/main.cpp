/*
 * Entry point: sets up the heap, parses the arguments, then either answers them at once or builds
 * the application and QML engine and runs the event loop.
 */
#include "app/startup/startup.h"
#include "core/util/heap.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

int main(int argc, char *argv[])
{
    Heap::keepFreedMemory();
    // Read before any application object: --help and a wrong option need no display.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const Startup::CommandLine line = Startup::parseArguments(args);
    if (line.action != Startup::CommandLine::Action::Start)
        return Startup::answerWithoutStarting(line);

    QGuiApplication app(argc, argv);
    Startup::prepareApplication();
    // Declared after app, so it is destroyed first, while the application object still exists.
    QQmlApplicationEngine engine;
    if (!Startup::start(engine, line.options))
        return 1;
    return app.exec();
}
