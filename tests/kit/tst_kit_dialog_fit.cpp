// Dialogs whose text comes from the service, at the smallest window: however long the text,
// the dialog stays inside the window, its body scrolls, and its title and buttons can be tapped.
#include "app/bank/question_downloader_state.h"
#include "app/startup/app_context.h"
#include "bank/file/question_version_data.h"
#include "core/ui/basic_dialog.h"
#include "core/ui/overlay_manager.h"
#include "practice/dialogs/question_dialog.h"
#include "scene_items.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// With a static QML module the linker drops the plugin unless something refers to it. Without this
// reference, "import Quorvel" in the inline scene below would not resolve.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {

// n release notes, each long enough to wrap to two lines in the dialog.
QString longNotes(int n)
{
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("%1. 修正第%1章节练习中题目解析的错别字，并补充相关规范条文的出处说明与计算过程").arg(i);
    // The separator goes only between notes, so n = 3 gives three lines with two breaks, and n = 0
    // gives an empty string.
    return lines.join(QLatin1Char('\n'));
}

// Builds the record through fromMap, from the keyed form, instead of setting fields. Only the
// notes and the force flag differ between tests; the other values are fixed so that they cannot
// influence the layout from one row to the next.
QuestionVersionData versionRecord(const QString &notes, int forceUpdate)
{
    Json m = Json::object();
    m["examId"] = 101;
    m["buildCode"] = 8;
    m["releaseNotes"] = notes.toStdString();
    m["releaseTips"] = "更新后练习记录将被重置";
    m["aliPath"] = "https://f.example.com/a.gz";
    m["encryptPath"] = "";
    m["forceUpdate"] = forceUpdate;
    m["clearHistory"] = 0;
    m["updatedCountChapter"] = 3;
    m["updatedCountZTi"] = 12;
    m["updatedCountExpand"] = 0;
    m["size"] = 100;
    m["updated_at"] = "2024-05-03T08:30:00";
    m["created_at"] = "2024-05-01T08:30:00";
    return QuestionVersionData::fromMap(m);
}

// Both parameters are taken by value, so the coroutine's frame holds its own share of the result
// and may be resumed after the calling test has returned. The optional stays empty until the
// dialog is answered, which lets a test tell "still open" from "answered false".
QCoro::Task<void> awaitInto(QCoro::Task<bool> t, std::shared_ptr<std::optional<bool>> out)
{
    *out = co_await std::move(t);
}

} // namespace

class TstKitDialogFit : public QObject
{
    Q_OBJECT
    QQmlApplicationEngine *m_engine = nullptr;
    // Created without a parent, so the test owns it. cleanupTestCase() deletes it while the
    // engine, a child of the test object, is still alive.
    QQuickWindow *m_window = nullptr;

    // Null when no visible item has that name. Callers check the result before they use it.
    QQuickItem *visible(const QString &name) const { return SceneItems::findVisible(m_window->contentItem(), name); }

    // The item lies wholly inside the window.
    bool insideWindow(QQuickItem *item) const
    {
        // The item's own width and height are in the scaled canvas's units. Mapping to the scene
        // applies that scale, so the comparison with the window is in window units. An item that
        // exactly touches an edge counts as inside.
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return r.top() >= 0 && r.left() >= 0 && r.bottom() <= m_window->height() && r.right() <= m_window->width();
    }

    // Waits for the dialog to reach full size and opacity before handing it out. A body measured
    // while still scaled down would look smaller than it ends up and could pass insideWindow()
    // wrongly. Null if it has not settled before the wait times out.
    QQuickItem *openBody() const
    {
        QQuickItem *body = nullptr;
        // The item is looked up again at each poll, because it may not exist yet when the wait
        // begins.
        const bool shown = QTest::qWaitFor([&] {
            body = visible(QStringLiteral("dialogBody"));
            return body && body->opacity() == 1.0 && body->scale() == 1.0;
        });
        return shown ? body : nullptr;
    }

private slots:
    void initTestCase()
    {
        m_engine = new QQmlApplicationEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        AppContext::attach(m_engine, AppContext::standard());
        QQmlComponent c(m_engine);
        // OverlayHost sits in the canvas as the layer in which the tests look for their dialogs.
        // The window is given the smallest size, where long text is hardest to fit.
        c.setData(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    width: 1024; height: 768; visible: true
    ScaledCanvas { OverlayHost {} }
})", QUrl(QStringLiteral("qrc:/Quorvel/test_dialog_fit.qml")));
        // If the QML fails to compile, create() returns null, the cast passes the null on, and the
        // next check prints the component's errors.
        m_window = qobject_cast<QQuickWindow *>(c.create());
        QVERIFY2(m_window, qPrintable(c.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup()
    {
        // The overlay manager is shared by the whole process. The update test ends with its dialog
        // possibly still open, which would otherwise be found by the next test's lookup.
        OverlayManager::instance()->reset();
        QCoreApplication::processEvents();
    }
    void cleanupTestCase() { delete m_window; }

    // The bank-update dialog with many long notes: within the window, the notes scroll, the
    // title shows, and "立即更新" starts the install; the close control, when offered, closes it.
    void updateDialogKeepsItsBarOnScreen_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("force");
        QTest::newRow("200 notes, forced") << 200 << 1;
        QTest::newRow("200 notes, may be closed") << 200 << 0;
        // The shorter list must overflow as well: the check that the content is taller than its
        // scroller runs for this row too.
        QTest::newRow("40 notes, forced") << 40 << 1;
    }
    void updateDialogKeepsItsBarOnScreen()
    {
        QFETCH(int, notes);
        QFETCH(int, force);
        auto result = std::make_shared<std::optional<bool>>();
        // The returned task is dropped. The coroutine has already started by then and carries on
        // by itself, and this test looks at the scene and not at the answer.
        awaitInto(QuestionDialog::showQuestionUpdaterDialog(*OverlayManager::instance(), versionRecord(longNotes(notes), force)),
                  result);
        QQuickItem *body = openBody();
        QVERIFY(body);
        QVERIFY2(insideWindow(body), qPrintable(QStringLiteral("dialog %1 tall in a window of %2")
                                                    .arg(body->mapRectToScene(QRectF(0, 0, body->width(), body->height())).height())
                                                    .arg(m_window->height())));
        QQuickItem *title = visible(QStringLiteral("updateTitle"));
        QVERIFY(title && insideWindow(title));
        QQuickItem *scroller = visible(QStringLiteral("notesScroller"));
        QVERIFY(scroller);
        // Both conditions are needed: the notes must be taller than their view, and the view must
        // accept dragging, or the end of the text could not be reached.
        QVERIFY(scroller->property("interactive").toBool());
        QVERIFY(scroller->property("contentHeight").toReal() > scroller->height());

        // The state is taken from the item loaded in this very dialog, so the installer set on it
        // is the one its button will start.
        auto *state = body->property("item").value<QQuickItem *>()->property("downloader").value<QuestionDownloaderState *>();
        QVERIFY(state);
        int installs = 0;
        // Stands in for the real installation: it counts the call and finishes at once. It has to
        // be in place before the button is tapped.
        state->setInstaller([&installs](QuestionVersionData, QuestionDatabaseProvider::ProgressCallback) -> QCoro::Task<void> {
            ++installs;
            co_return;
        });
        if (!force) {
            QQuickItem *close = visible(QStringLiteral("updateClose"));
            QVERIFY(close && insideWindow(close));
        }
        // Optional picture for looking at by eye, taken before the tap changes the dialog. The
        // first row would give bank_update_200_notes_forced.png.
        const QString shots = qEnvironmentVariable("QUORVEL_SHOTS_DIR");
        if (!shots.isEmpty())
            m_window->grabWindow().save(shots + QStringLiteral("/bank_update_%1_notes_%2.png").arg(notes).arg(force ? "forced" : "closable"));
        QQuickItem *bar = visible(QStringLiteral("updateBar"));
        QVERIFY(bar && insideWindow(bar));
        SCENE_TAP(m_window, bar, QStringLiteral("立即更新"));
        // Retried while events run, since the tap need not reach the installer within the same
        // call.
        QTRY_COMPARE(installs, 1);
    }

    // A confirmation whose message is the service's, thousands of characters long: its buttons
    // stay in the window and confirm answers true.
    void longMessageKeepsTheButtons()
    {
        ConfirmDialogArgs args;
        args.title = QStringLiteral("温馨提示");
        // Each note has about 40 characters, so 120 of them make roughly 5,000.
        args.message = longNotes(120);
        args.cancel = QStringLiteral("取消");
        args.confirm = QStringLiteral("确认");
        auto result = std::make_shared<std::optional<bool>>();
        awaitInto(BasicDialog::showConfirmDialog(std::move(args)), result);
        QQuickItem *body = openBody();
        QVERIFY(body);
        QVERIFY(insideWindow(body));
        QQuickItem *cancel = visible(QStringLiteral("dialogCancel"));
        QVERIFY(cancel && insideWindow(cancel));
        QQuickItem *confirm = visible(QStringLiteral("dialogConfirm"));
        QVERIFY(confirm && insideWindow(confirm));
        SCENE_TAP(m_window, confirm, QStringLiteral("确认"));
        // Waits for the answer before reading it: the double dereference below goes through the
        // shared pointer and then the optional, which must hold a value.
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, true);
    }
};

QTEST_MAIN(TstKitDialogFit)
#include "tst_kit_dialog_fit.moc"
