// Opens a route, a dialog or a component offscreen at a window size, waits for it to settle
// and writes a PNG.
//   quorvel_screenshot --component qrc:/Quorvel/kit/X.qml|demo-name|file.qml [--size 1024x768] [--out x.png]
//   quorvel_screenshot --dialog confirm|confirm-single|layout-long|image|loading|toast [--under demo-name]
//   quorvel_screenshot --route /chapter_page
#include "app/kit/kit_theme.h"
#include "app/nav/basic_middleware.h"
#include "app/startup/app_context.h"
#include "core/nav/navigator.h"
#include "core/ui/basic_dialog.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// In a static build nothing else refers to the plugin, so the linker could leave it out and
// `import Quorvel` would fail.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {

// Turns a command-line name into a URL by trying, in order, a ready URL, an existing file, a demo
// and a path inside the module. An existing file therefore wins over a demo of the same name.
// "kit/X.qml", if neither file nor demo, becomes "qrc:/Quorvel/kit/X.qml", without a check that it
// exists.
QString componentUrl(const QString &what)
{
    if (what.startsWith(QLatin1String("qrc:")) || what.startsWith(QLatin1String("file:")))
        return what;
    // The path is made absolute because the generated window has a qrc base URL, against which a
    // relative path would be resolved.
    if (QFileInfo(what).isFile())
        return QUrl::fromLocalFile(QFileInfo(what).absoluteFilePath()).toString();
    // A demo of this tool by name: demos/<name>.qml
    const QString demo = QStringLiteral(QUORVEL_SCREENSHOT_DEMOS) + QLatin1Char('/') + what + QStringLiteral(".qml");
    if (QFileInfo(demo).isFile())
        return QUrl::fromLocalFile(demo).toString();
    return QStringLiteral("qrc:/Quorvel/") + what;
}

// Opens one of the built-in samples; any other name is taken as a component for componentUrl and
// also serves as the dialog's tag.
void openDialog(const QString &name)
{
    if (name == QLatin1String("confirm")) {
        ConfirmDialogArgs a;
        a.title = QStringLiteral("温馨提示");
        a.message = QStringLiteral("确定要删除这条评论吗？删除后不可恢复。");
        a.cancel = QStringLiteral("取消");
        a.confirm = QStringLiteral("确认");
        a.tag = QStringLiteral("comment_delet_confirm");
        BasicDialog::showConfirmDialog(a);
    } else if (name == QLatin1String("confirm-single")) {
        // Cancel, confirm and tag keep the defaults of ConfirmDialogArgs, unlike in the sample
        // above.
        ConfirmDialogArgs a;
        a.title = QStringLiteral("确认交卷");
        a.message = QStringLiteral("考试时间已到，请交卷。");
        BasicDialog::showConfirmDialog(a);
    } else if (name == QLatin1String("layout-long")) {
        ConfirmDialogArgs a;
        a.title = QStringLiteral("更新提示");
        QString text;
        // Forty numbered lines make a message far longer than the other samples; the trim below
        // removes the last line break.
        for (int i = 1; i <= 40; ++i)
            text += QStringLiteral("第%1条：高频错题已重新统计，更新后将替换当前题目。\n").arg(i);
        a.message = text.trimmed();
        a.cancel = QStringLiteral("取消更新");
        a.confirm = QStringLiteral("立即更新");
        BasicDialog::showConfirmDialog(a);
    } else if (name == QLatin1String("image")) {
        BasicDialog::imagePreviewDialog(QStringLiteral("qrc:/Quorvel/assets/image/container_img_1.png"));
    } else if (name == QLatin1String("loading")) {
        LoadingManager::show({}, 0);
    } else if (name == QLatin1String("toast")) {
        ToastManager::show(QStringLiteral("已自动跳转至第一道未做题"));
    } else {
        OverlayManager::instance()->showDialog(name, componentUrl(name));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before QGuiApplication is built, since the platform plugin is chosen there. A
    // value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    BasicThemeQml::installApplicationFont();

    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"route", "Route to show.", "name"});
    p.addOption({"dialog", "Dialog to open.", "name"});
    p.addOption({"component", "Component (qrc url, file or demo name).", "url"});
    p.addOption({"under", "Component drawn under a dialog.", "url", "frame"});
    p.addOption({"size", "Window size.", "WxH", "1024x768"});
    p.addOption({"out", "PNG to write.", "path", "/tmp/quorvel_shot.png"});
    p.addOption({"wait", "Milliseconds to let it settle.", "ms", "600"});
    p.addOption({"hover", "Move the pointer to x,y (window pixels) before the grab.", "x,y"});
    p.process(app);

    // Each side falls back on its own when it is missing, not a number or not positive: "800"
    // gives 800x768 and "0x600" gives 1024x600.
    const QStringList wh = p.value("size").split(QLatin1Char('x'));
    const int w = wh.value(0).toInt() > 0 ? wh.value(0).toInt() : 1024;
    const int h = wh.value(1).toInt() > 0 ? wh.value(1).toInt() : 768;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Attached before any QML is loaded, so that bindings find the context when they are first
    // evaluated.
    AppContext::attach(&engine, AppContext::standard());

    QQuickWindow *window = nullptr;
    if (p.isSet("route")) {
        BasicMiddleware::installPageResolver();
        engine.load(QUrl(QStringLiteral("qrc:/Quorvel/Main.qml")));
        // load() returns nothing; a failure shows only as an empty list of root objects.
        if (engine.rootObjects().isEmpty())
            return 1;
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (window)
            window->resize(w, h);
        // No sign-in guard here: every route, "/" included, opens as it is drawn.
        Navigator::instance()->removeAllAndShow(p.value("route"));
    } else {
        // --component wins over --under, whose default "frame" leads to the demo of that name.
        // Neither is read when --route is given.
        const QString body = p.isSet("component") ? componentUrl(p.value("component"))
                                                  : componentUrl(p.value("under"));
        // OverlayHost comes after the Loader and so is drawn above the component. The URL is
        // filled in last, so a percent sign in it is not taken for a placeholder.
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    width: %1; height: %2; visible: true; color: "#F5F5F5"
    ScaledCanvas {
        Loader { anchors.fill: parent; source: "%3" }
        OverlayHost {}
    }
})").arg(w).arg(h).arg(body).toUtf8();
        QQmlComponent c(&engine);
        // The base URL places the generated text inside the module's folder, so relative names
        // resolve there.
        c.setData(qml, QUrl(QStringLiteral("qrc:/Quorvel/screenshot.qml")));
        QObject *o = c.create();
        // Catches errors in the window text itself, such as a failed import. A component that the
        // Loader cannot load does not make create() fail.
        if (!o) {
            for (const auto &e : c.errors())
                std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
            return 1;
        }
        window = qobject_cast<QQuickWindow *>(o);
    }
    // Reached with null when the root object is not a window, in either branch.
    if (!window)
        return 1;
    // Done after the window exists, and for routes as well as components, so a dialog can be shown
    // over any page.
    if (p.isSet("dialog"))
        openDialog(p.value("dialog"));

    const QString out = p.value("out");
    // The wait counts from here, after the dialog was asked for; a value that is not a number
    // reads as 0. Capturing by reference works because exec() below keeps main's locals alive
    // until the timer has run.
    QTimer::singleShot(p.value("wait").toInt(), &app, [&] {
        const QImage img = window->grabWindow();
        // save() takes the picture format from the suffix of the path, and a missing folder makes
        // it fail.
        if (img.isNull() || !img.save(out)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(out));
            app.exit(1);
            return;
        }
        // Only the path goes to standard output and errors go to standard error, so a calling
        // script can read the result directly.
        std::printf("%s\n", qPrintable(out));
        app.exit(0);
    });
    // Returns the code given to app.exit(): 0 once the picture is written, 1 if the grab or the
    // save failed.
    return app.exec();
}
