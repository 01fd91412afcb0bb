// The feedback page as drawn inside the page frame: the form's parts appear as the choices are
// made, the five-picture limit, sizes in design units under the window scale.
#include "app/feedback/feedback_page_state.h"
#include "core/paths.h"
#include "core/ui/overlay_manager.h"
#include "view_harness.h"
#include "scene_items.h"

#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

class TstFeedbackView : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

    QString picture(const QString &name, QColor color)
    {
        const QString path = home.filePath(name);
        QImage img(120, 90, QImage::Format_RGB32);
        img.fill(color);
        img.save(path, "PNG");
        return path;
    }
    void click(ViewHarness &h, const QString &name) { h.tap(name); }
    // One notch of the wheel, towards the end of the page, with the pointer at `at`.
    static void wheelDown(QQuickWindow *window, QPointF at)
    {
        // Later than every mouse event QTest has sent in this process.
        static quint64 timestamp = quint64(1) << 40;
        QTest::mouseMove(window, at.toPoint());
        QWheelEvent e(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        e.setTimestamp(timestamp += 200);
        QGuiApplication::sendEvent(window, &e);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        AppPaths::setRoot(home.path());
    }

    void form_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1024x768") << 1024 << 768;
        QTest::newRow("1600x1000") << 1600 << 1000;
    }
    void form()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const double s = width / 1200.0;
        ViewHarness h;
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/FeedBackPage.qml"), width, height));
        auto *state = h.window->findChild<FeedbackPageState *>();
        QVERIFY(state);

        // Opened without arguments: no category, no module list.
        auto *moduleGrid = h.find<QQuickItem>(QStringLiteral("moduleGrid"));
        QVERIFY(moduleGrid);
        QVERIFY(!moduleGrid->isVisible());
        const QRectF panel = h.windowRect(h.find<QQuickItem>(QStringLiteral("feedbackPanel")));
        QCOMPARE(qRound(panel.width()), qRound(600 * s));
        h.screenshot(QStringLiteral("feedback_empty_%1x%2").arg(width).arg(height));

        click(h, QStringLiteral("option:功能异常"));
        QCOMPARE(state->category(), QStringLiteral("功能异常"));
        QTRY_VERIFY(moduleGrid->isVisible());
        click(h, QStringLiteral("option:同步数据"));
        QCOMPARE(state->moduleId(), 15);

        state->setDescription(QStringLiteral("同步后错题本里少了几道题，重新登录也没有恢复。"));
        QCOMPARE(h.find<QQuickItem>(QStringLiteral("descriptionCounter"))->property("text").toString(),
                 QStringLiteral("23/200字"));
        state->appendPicture(picture(QStringLiteral("a.png"), QColor("#7FB3FF")));
        state->appendPicture(picture(QStringLiteral("b.png"), QColor("#FFB37F")));
        // Both tiles are drawn with their picture loaded (the images load asynchronously).
        std::function<int(QQuickItem *)> loaded = [&](QQuickItem *item) {
            int n = item->inherits("QQuickImage") && item->property("source").toUrl().isLocalFile()
                    && item->property("status").toInt() == 1 /* Image.Ready */;
            for (QQuickItem *child : item->childItems())
                n += loaded(child);
            return n;
        };
        QTRY_COMPARE(loaded(h.window->contentItem()), 2);

        const QRectF submit = h.windowRect(h.find<QQuickItem>(QStringLiteral("submitButton")));
        QCOMPARE(qRound(submit.width()), qRound(160 * s));
        QCOMPARE(qRound(submit.height()), qRound(40 * s));
        const QRectF add = h.windowRect(h.find<QQuickItem>(QStringLiteral("addPicture")));
        QCOMPARE(qRound(add.width()), qRound(112 * s));
        h.screenshot(QStringLiteral("feedback_filled_%1x%2").arg(width).arg(height));

        // With five pictures the add tile goes; removing one brings it back.
        for (int i = 0; i < 3; ++i)
            state->appendPicture(picture(QStringLiteral("c%1.png").arg(i), Qt::gray));
        QTRY_VERIFY(!h.find<QQuickItem>(QStringLiteral("addPicture"))->isVisible());
        click(h, QStringLiteral("removePicture"));
        QCOMPARE(state->pictures().size(), 4);
        QTRY_VERIFY(h.find<QQuickItem>(QStringLiteral("addPicture"))->isVisible());

        // Another category clears the module.
        click(h, QStringLiteral("option:其他建议"));
        QCOMPARE(state->moduleId(), 0);
    }

    // The wheel scrolls the page wherever the pointer is: over the empty description box it
    // is the page that moves, and with the pointer held where the box comes to lie, the page
    // scrolls on until "提交反馈" is wholly in view. A description too long for its box is
    // scrolled by the wheel over it. (A low window, so that the form runs below the panel.)
    void wheelScrollsThePageOverTheTextBox()
    {
        ViewHarness h;
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/FeedBackPage.qml"), 1024, 600));
        auto *scroller = h.find<QQuickItem>(QStringLiteral("feedbackScroller"));
        auto *field = h.find<QQuickItem>(QStringLiteral("descriptionField"));
        auto *submit = h.find<QQuickItem>(QStringLiteral("submitButton"));
        QVERIFY(scroller && field && submit);
        // A category chosen: its modules make the form taller than the panel.
        click(h, QStringLiteral("option:功能异常"));
        QTRY_VERIFY(h.find<QQuickItem>(QStringLiteral("moduleGrid"))->isVisible());
        const QRectF view = h.windowRect(scroller);
        QVERIFY2(h.windowRect(submit).bottom() > view.bottom(), "the button is whole without scrolling");

        const QPointF overBox = h.windowRect(field).center();
        wheelDown(h.window.get(), overBox);
        QTRY_VERIFY(scroller->property("contentY").toReal() > 0);

        // Back to the top; then notch by notch with the pointer where the box's middle was.
        scroller->setProperty("contentY", 0);
        const QPointF pointer(overBox.x(), overBox.y() - 40);
        for (int notch = 0; notch < 30 && h.windowRect(submit).bottom() > view.bottom() + 0.5; ++notch) {
            const qreal before = scroller->property("contentY").toReal();
            wheelDown(h.window.get(), pointer);
            QTRY_VERIFY2(scroller->property("contentY").toReal() > before || h.windowRect(submit).bottom() <= view.bottom() + 0.5,
                         qPrintable(QStringLiteral("stopped at %1").arg(before)));
            QTRY_VERIFY(!scroller->property("moving").toBool());
        }
        QVERIFY(h.windowRect(submit).bottom() <= view.bottom() + 0.5);

        // A long description scrolls inside its box under the wheel.
        auto *state = h.window->findChild<FeedbackPageState *>();
        state->setDescription(QString(30, u'长').repeated(6));
        QQuickItem *box = field->parentItem();
        while (box && !box->inherits("QQuickFlickable"))
            box = box->parentItem();
        QVERIFY(box && box != scroller);
        QTRY_VERIFY(box->property("contentHeight").toReal() > box->height());
        const qreal page = scroller->property("contentY").toReal();
        wheelDown(h.window.get(), h.windowRect(box).center());
        QTRY_VERIFY(box->property("contentY").toReal() > 0);
        QCOMPARE(scroller->property("contentY").toReal(), page);
    }

    // Typing reaches the state; a tap outside the field takes its focus away.
    void typingAndFocus()
    {
        ViewHarness h;
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/FeedBackPage.qml"), 1024, 768));
        auto *state = h.window->findChild<FeedbackPageState *>();
        click(h, QStringLiteral("descriptionField"));
        auto *field = h.find<QQuickItem>(QStringLiteral("descriptionField"));
        QTRY_VERIFY(field->hasActiveFocus());
        for (char c : {'a', 'b', 'c'})
            QTest::keyClick(h.window.get(), c);
        QCOMPARE(state->description(), QStringLiteral("abc"));
        click(h, QStringLiteral("descriptionCounter"));
        QTRY_VERIFY(!field->hasActiveFocus());
    }
};

QTEST_MAIN(TstFeedbackView)
#include "tst_feedback_view.moc"
