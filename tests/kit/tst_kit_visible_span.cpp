// A long list made only where it is on screen (VisibleSpan over a list view inside a page that
// scrolls as a whole), its area as high as the list's content: scrolled through from top to
// bottom, rows of many heights made and dropped on the way, it shows the rows in sight and logs
// no binding loop.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
    g_previous(type, context, text);
}
} // namespace

class TestKitVisibleSpan : public QObject
{
    Q_OBJECT
private slots:
    void scrollsThroughWithoutABindingLoop()
    {
        QQmlApplicationEngine engine;
        engine.addImportPath("qrc:/");
        QQmlComponent c(&engine);
        c.setData(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    width: 600; height: 400; visible: true
    Flickable {
        objectName: "page"
        anchors.fill: parent
        contentHeight: column.height
        Column {
            id: column
            width: parent.width
            Item { width: 10; height: 300 }
            Item {
                id: area
                width: parent.width
                height: list.contentHeight
                VisibleSpan { target: area; view: list; margin: 100 }
                ListView {
                    id: list
                    objectName: "list"
                    interactive: false
                    width: parent.width
                    spacing: 12
                    model: 600
                    delegate: Rectangle {
                        required property int index
                        width: 600
                        height: 20 + (index * 37) % 190
                        color: "white"
                    }
                }
            }
        }
    }
})", QUrl("qrc:/Quorvel/test_visible_span.qml"));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(c.create()));
        QVERIFY2(window, qPrintable(c.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *page = window->findChild<QQuickItem *>(QStringLiteral("page"));
        auto *list = window->findChild<QQuickItem *>(QStringLiteral("list"));
        QVERIFY(page && list);

        g_warnings.clear();
        g_previous = qInstallMessageHandler(keepWarnings);
        for (int step = 0; step < 400; ++step) {
            const qreal most = page->property("contentHeight").toReal() - page->height();
            if (page->property("contentY").toReal() >= most)
                break;
            page->setProperty("contentY", std::min(most, page->property("contentY").toReal() + 240));
            window->grabWindow(); // a frame: the span follows the page before it
        }
        qInstallMessageHandler(g_previous);
        const QStringList loops = g_warnings.filter(QStringLiteral("Binding loop"));
        QVERIFY2(loops.isEmpty(), qPrintable(loops.join(QLatin1Char('\n'))));
        // At the end: the list lies over the part of the area in sight and shows rows there.
        const QPointF top = list->mapToItem(page, QPointF(0, 0));
        QVERIFY2(top.y() <= page->height() && top.y() + list->height() >= 0, "the list is not where the page shows");
    }
};

QTEST_MAIN(TestKitVisibleSpan)
#include "tst_kit_visible_span.moc"
