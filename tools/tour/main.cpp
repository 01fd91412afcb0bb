// One screenshot of every route and dialog of the application, with live data from the local
// service, at each window size:
//   quorvel_tour --out DIR [--sizes 1024x768,1600x1000] [--only home,result] [--list]
//                [--grey] [--devservice PATH] [--banks DIR]
// Writes DIR/<stop>-<W>x<H>.png; ends with 1 and names the stops it could not reach.
// Offscreen under the software renderer unless QT_QPA_PLATFORM / QT_QUICK_BACKEND say otherwise.
#include "app/kit/kit_theme.h"
#include "tour.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // One time zone wherever the tour runs, so that the fixed clock reads the same dates.
    qputenv("TZ", "UTC");
    QGuiApplication app(argc, argv);
    // A steady text cursor: a blinking one would make two grabs of one screen differ.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    BasicThemeQml::installApplicationFont();

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Screenshots of every route and dialog, signed in against the local service."));
    p.addHelpOption();
    p.addOption({"out", "Folder of the PNGs.", "dir"});
    p.addOption({"sizes", "Window sizes, comma-separated.", "WxH,...", "1024x768,1600x1000"});
    p.addOption({"only", "Grab only these stops (comma-separated); the others are walked through.", "names"});
    p.addOption({"list", "Print the stops and end."});
    p.addOption({"grey", "Write grey pictures (the form of the test's reference pictures)."});
    p.addOption({"devservice", "The local service's binary.", "path", QStringLiteral(QUORVEL_TOUR_DEVSERVICE)});
    p.addOption({"banks", "Folder of the sample banks.", "dir", QStringLiteral(QUORVEL_TOUR_BANKS)});
    p.process(app);

    if (p.isSet("list")) {
        for (const QString &name : Tour::stopNames())
            std::printf("%s\n", qPrintable(name));
        return 0;
    }
    Tour::Options o;
    o.outDir = p.value("out");
    if (o.outDir.isEmpty()) {
        std::fprintf(stderr, "tour: --out DIR is required\n");
        return 2;
    }
    for (const QString &s : p.value("sizes").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList wh = s.trimmed().split(QLatin1Char('x'));
        const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
        // The window is never narrower than 1024 nor lower than 768.
        if (wh.size() != 2 || w < 1024 || h < 768) {
            std::fprintf(stderr, "tour: bad size %s (at least 1024x768)\n", qPrintable(s));
            return 2;
        }
        o.sizes << QSize(w, h);
    }
    if (o.sizes.isEmpty()) {
        std::fprintf(stderr, "tour: no size given\n");
        return 2;
    }
    o.only = p.value("only").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &name : o.only)
        if (!Tour::stopNames().contains(name)) {
            std::fprintf(stderr, "tour: no stop named %s (see --list)\n", qPrintable(name));
            return 2;
        }
    o.grey = p.isSet("grey");
    o.devservice = p.value("devservice");
    o.banks = p.value("banks");

    Tour tour(std::move(o));
    return tour.run();
}
