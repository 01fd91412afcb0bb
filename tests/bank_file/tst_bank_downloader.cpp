// The update dialog's body: its texts, the progress it shows, one install per tap, the retry
// after a failure, the close button's rules, and a look at it offscreen at 1024x768.
#include "bank_fixture.h"
#include "bank_test_support.h"

#include "app/bank/question_downloader_state.h"
#include "bank/file/question_database_provider.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/ui/overlay_manager.h"
#include "practice/dialogs/question_dialog.h"

#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Links the statically built QML module into the test; without it "import Quorvel" in the scenes
// below would find no module.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using support::record;

namespace {
// An install the test drives by hand: it reports what the test says and ends when told.
struct FakeInstall
{
    // Counts the installs begun, which shows whether a second tap started another one.
    int calls = 0;
    // Empty until the first install begins, so a test may call it only after start().
    QuestionDatabaseProvider::ProgressCallback callback;
    // Read after the gate has fired, so a test can still set it while the install is waiting.
    bool fail = false;
    QTimer gate; // the install ends when this fires

    FakeInstall() { gate.setSingleShot(true); }
    // The returned function works on this object through its pointer, so the FakeInstall must
    // outlive any install it has begun.
    QuestionDownloaderState::Installer installer()
    {
        return [this](QuestionVersionData, QuestionDatabaseProvider::ProgressCallback cb) -> QCoro::Task<void> {
            ++calls;
            callback = std::move(cb);
            // Suspends here until finish() is called, which lets a test report progress and look
            // at the state in the middle of an install.
            co_await qCoro(&gate, &QTimer::timeout);
            if (fail)
                throw std::runtime_error("download failed");
        };
    }
    // Starts the gate and runs the event loop until it has fired, so the waiting install resumes
    // in here; the last call handles events that its end has posted. It belongs after start(),
    // since the gate wakes only an install that is already waiting.
    void finish()
    {
        gate.start(0);
        QTRY_VERIFY(!gate.isActive());
        QCoreApplication::processEvents();
    }
};

// Takes the complete record of support::record and replaces only the fields the dialog shows, then
// gives it as the JSON text setRecordJson() reads. The dates stay those of the support record.
QString recordText(const QString &notes, const QString &tips, int chapters, int zti, int force)
{
    Json m = record(101, 8, 0, QStringLiteral("https://f.example.com/a.gz"), {}, force).toMap();
    m["releaseNotes"] = notes.toStdString();
    m["releaseTips"] = tips.toStdString();
    m["updatedCountChapter"] = chapters;
    m["updatedCountZTi"] = zti;
    return json::dumpText(m);
}
} // namespace

// Most tests drive a QuestionDownloaderState directly with a FakeInstall and step through one
// install; one runs the real provider, and the last ones load the QML. The overlay manager is
// shared by the process, so a dialog opened by openDialog() is the one the state closes.
class TstBankDownloader : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;

    // Opens the dialog without a body so that its result can be watched.
    std::shared_ptr<std::optional<bool>> openDialog()
    {
        // Empty while the dialog is open, then the value it was closed with, so a test can tell
        // "still open" from "closed with false".
        auto result = std::make_shared<std::optional<bool>>();
        DialogOptions o;
        // With both ways of dismissing switched off, a result can only come from a close made in
        // code.
        o.clickMaskDismiss = false;
        o.backDismiss = false;
        // The coroutine runs on after this statement while the lambda object is gone, so it gets
        // its data as parameters, which live in the coroutine frame, and captures nothing.
        [](std::shared_ptr<std::optional<bool>> r, DialogOptions opts) -> QCoro::Task<void> {
            *r = co_await OverlayManager::instance()->showDialog(QuestionDialog::updaterTag, QString(), {}, opts);
        }(result, o);
        return result;
    }

private slots:
    // Runs before each test and each data row. Preferences and overlays are shared by the process,
    // so each starts from an empty folder and a reset overlay manager.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_root->path());
        Preferences::resetShared();
        OverlayManager::instance()->reset();
    }

    void showsNotesOrTheDateLineWithCounts()
    {
        QuestionDownloaderState s(AppContext::standard());
        s.setRecordJson(recordText(QStringLiteral("新增 120 道章节练习题"), {}, 0, 0, 0));
        QVERIFY(s.valid());
        QVERIFY(s.hasReleaseNotes());
        QCOMPARE(s.releaseTips(), QString());
        QVERIFY(s.closeVisible());

        // Without notes the date line takes their place: updated_at 2024-05-03 reads as month 5
        // and day 3 without leading zeros. A count of 0 gives an empty box text, 12 gives a filled
        // one.
        s.setRecordJson(recordText({}, {}, 0, 12, 0));
        QVERIFY(!s.hasReleaseNotes());
        QCOMPARE(s.dateLine(), QStringLiteral("5月3日题库更新"));
        QCOMPARE(s.chapterBox(), QString());
        QCOMPARE(s.ztiBox(), QStringLiteral("真题12道题"));
        QCOMPARE(s.barText(), QStringLiteral("立即更新"));
        QVERIFY(s.barEnabled());

        s.setRecordJson(recordText({}, {}, 4, 0, 1));
        QCOMPARE(s.chapterBox(), QStringLiteral("章节4道题"));
        QVERIFY(s.forceUpdate());
        QVERIFY(!s.closeVisible());

        // A record that lacks most fields is not valid, and the bar must then be disabled so that
        // no install can start from it.
        s.setRecordJson(QStringLiteral("{\"examId\": 1}"));
        QVERIFY(!s.valid());
        QVERIFY(!s.barEnabled());
    }

    void progressRunsToDoneAndClosesWithTrue()
    {
        auto result = openDialog();
        FakeInstall fake;
        QuestionDownloaderState s(AppContext::standard());
        s.setRecordJson(recordText({}, {}, 1, 1, 0));
        s.setInstaller(fake.installer());
        // Shortens the wait between the finished state and the closing of the dialog to 10 ms.
        s.setDoneDelay(10);

        // start() runs up to the gate before it returns, so the call count and the 0% text can be
        // checked at once.
        s.start();
        QCOMPARE(fake.calls, 1);
        QCOMPARE(s.barText(), QStringLiteral("下载中（0%）"));
        QVERIFY(!s.barEnabled());
        s.start(); // a second tap while it runs
        QCOMPARE(fake.calls, 1);

        // Each step gives done, total and the text expected after it. 450 of 1000 is 45%; 2 of 3
        // is 66.7% and rounds to 67%. At 100 of 100 the percentage gives way to the idle text,
        // though the bar is still not in its finished state.
        const QList<std::tuple<int, int, QString>> steps{
            {100, -1, QStringLiteral("下载中（0%）")}, // no size: ignored
            {450, 1000, QStringLiteral("下载中（45%）")},
            {2, 3, QStringLiteral("下载中（67%）")},
            {91, 100, QStringLiteral("下载中（91%）")},
            {100, 100, QStringLiteral("立即更新")}, // full, the install has not returned yet
        };
        for (const auto &[done, total, text] : steps) {
            fake.callback(done, total);
            QCOMPARE(s.barText(), text);
        }
        QCOMPARE(s.fillRatio(), 1.0);
        fake.finish();
        QCOMPARE(s.barText(), QStringLiteral("更新完成"));
        QVERIFY(s.finished());
        QVERIFY(!s.barEnabled());
        QTRY_VERIFY(result->has_value());
        // The first star follows the shared pointer, the second takes the value out of the
        // optional.
        QCOMPARE(**result, true);
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("题库更新成功"));
    }

    void aFailedInstallOffersARetry()
    {
        auto result = openDialog();
        FakeInstall fake;
        QuestionDownloaderState s(AppContext::standard());
        s.setRecordJson(recordText({}, {}, 1, 1, 1)); // forced: no close button until a failure
        s.setInstaller(fake.installer());
        s.setDoneDelay(10);
        // Created after the forced record has already hidden the close button, so it counts only
        // the changes the run makes.
        QSignalSpy closable(&s, &QuestionDownloaderState::closeVisibleChanged);
        s.start();
        QVERIFY(!s.closeVisible());
        // Reports half the work first, so that the check for no progress after the failure has
        // something to clear.
        fake.callback(50, 100);
        fake.fail = true;
        fake.finish();

        QVERIFY(s.failed());
        QVERIFY(!s.failureText().isEmpty());
        QVERIFY(s.barEnabled());
        QVERIFY(!s.hasProgress());
        QCOMPARE(s.barText(), QStringLiteral("重新更新"));
        QVERIFY(!result->has_value()); // the dialog stays open
        // A forced update that failed can be closed as well: the retry may fail the same way.
        QVERIFY(s.closeVisible());
        // One change in all: start() found the button hidden already, and only the failure turned
        // it on.
        QCOMPARE(closable.size(), 1);

        // The same fake serves the retry; its gate can be started again, and this time the install
        // returns normally.
        fake.fail = false;
        s.start();
        QCOMPARE(fake.calls, 2);
        QVERIFY(!s.failed());
        QVERIFY(!s.closeVisible());
        fake.finish();
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, true);
    }

    void closingDuringTheInstallLetsItFinish()
    {
        auto result = openDialog();
        FakeInstall fake;
        // Allocated by hand because it has to be destroyed in the middle of the install, before
        // the test function ends.
        auto *s = new QuestionDownloaderState(AppContext::standard());
        s->setRecordJson(recordText({}, {}, 1, 1, 0));
        s->setInstaller(fake.installer());
        s->setDoneDelay(10);
        s->start();
        // Closing answers false to whoever awaits the dialog but does not cancel the install.
        s->close();
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, false);
        delete s; // the body goes with the dialog
        // The install ends after its state is gone, so what follows it must not touch the state;
        // the toast alone tells the user of the success.
        fake.finish();
        QTRY_COMPARE(OverlayManager::instance()->toastText(), QStringLiteral("题库更新成功"));
    }

    // With the real install: the close button is withdrawn while the bank file is swapped.
    void noCloseButtonWhileTheBankIsReplaced()
    {
        auto &provider = QuestionDatabaseProvider::db();
        provider.linkAccount(std::make_shared<FixedExamLink>(101));
        fixture::makeBank(m_root->filePath(QStringLiteral("src.db")), QStringLiteral("new"));
        const QString archive = m_root->filePath(QStringLiteral("a.gz"));
        fixture::writeAll(archive, fixture::gzip(fixture::readAll(m_root->filePath(QStringLiteral("src.db")))));

        QuestionDownloaderState s(AppContext::standard());
        s.setRecordJson(recordText({}, {}, 1, 1, 0));
        s.setDoneDelay(10);
        // The archive is a local file captured by value, so the install needs no network and the
        // function does not depend on this scope.
        s.setInstaller([archive](QuestionVersionData d, QuestionDatabaseProvider::ProgressCallback cb) {
            return QuestionDatabaseProvider::db().installArchive(std::move(d), archive, std::move(cb));
        });
        // Records each change as it happens; the swap is too short to be caught by looking at the
        // property now and then. The expected list means withdrawn once and given back once.
        QList<bool> seen;
        connect(&s, &QuestionDownloaderState::closeVisibleChanged, this, [&] { seen << s.closeVisible(); });
        s.start();
        QTRY_VERIFY(s.finished());
        QCOMPARE(seen, (QList<bool>{false, true}));
        QVERIFY(s.closeVisible());
        // The provider is shared by the process, so its bank is closed before the temporary folder
        // is replaced for the next test.
        provider.closeDatabase();
    }

    void opensTheDialogUnderItsTag()
    {
        bool done = false;
        // Starts as true so that the false at the end must come from the dialog.
        bool result = true;
        // Takes references to the two locals, which stay valid because the test waits for done
        // before it returns. done is set last, so result is final by then.
        [](bool &d, bool &r) -> QCoro::Task<void> {
            r = co_await QuestionDialog::showQuestionUpdaterDialog(*OverlayManager::instance(), record(101, 8, 0, QStringLiteral("https://f.example.com/a.gz")));
            d = true;
        }(done, result);
        QVERIFY(OverlayManager::instance()->isOpen(QuestionDialog::updaterTag));
        // Neither the back action nor the mask closes it.
        OverlayManager::instance()->handleBack();
        QVERIFY(OverlayManager::instance()->isOpen(QuestionDialog::updaterTag));
        OverlayManager::instance()->closeDialog(QuestionDialog::updaterTag, false);
        QTRY_VERIFY(done);
        QVERIFY(!result);
    }

    // The opener's component path and properties reach the overlay host: the body appears.
    void showsInTheOverlayHost()
    {
        QTemporaryDir dir;
        const QString scene = dir.filePath(QStringLiteral("host.qml"));
        // The inner item is 1200 by 900 units (768 * 1200 / 1024), and scaled by 1024 / 1200 it
        // fills the 1024 by 768 window exactly.
        fixture::writeAll(scene,
                          "import QtQuick\n"
                          "import Quorvel\n"
                          "Rectangle {\n"
                          "    width: 1024; height: 768; color: '#F7F7F7'\n"
                          "    Item {\n"
                          "        width: 1200; height: 768 * 1200 / 1024\n"
                          "        scale: 1024 / 1200; transformOrigin: Item.TopLeft\n"
                          "        OverlayHost {}\n"
                          "    }\n"
                          "}\n");
        QQuickView view;
        // The context and the import path have to be in place before setSource(), which loads the
        // local scene right away.
        AppContext::attach(view.engine(), AppContext::standard());
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setSource(QUrl::fromLocalFile(scene));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Stays suspended while the dialog is open; the closeDialog() at the end of the test lets
        // it finish.
        [](QuestionVersionData d) -> QCoro::Task<void> { co_await QuestionDialog::showQuestionUpdaterDialog(*OverlayManager::instance(), std::move(d)); }(
            record(101, 8, 0, QStringLiteral("https://f.example.com/a.gz"), {}, 1));
        QQuickItem *dialog = nullptr;
        // Walks the visual children depth first and answers the first item whose downloader
        // property holds a state. It is a std::function because the lambda has to call itself by
        // name.
        std::function<QQuickItem *(QQuickItem *)> find = [&find](QQuickItem *item) -> QQuickItem * {
            if (item->property("downloader").value<QuestionDownloaderState *>())
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = find(child))
                    return found;
            return nullptr;
        };
        // The body may appear only after some turns of the event loop, so the search is repeated
        // until it answers an item; the inner parentheses mark the assignment as intended.
        QTRY_VERIFY((dialog = find(view.rootObject())));
        auto *state = dialog->property("downloader").value<QuestionDownloaderState *>();
        QVERIFY(state->valid());
        QVERIFY(state->forceUpdate());
        QVERIFY(!state->closeVisible());
        QTRY_VERIFY(dialog->parentItem()->opacity() == 1.0 && dialog->parentItem()->scale() == 1.0); // faded in
        view.grabWindow().save(QDir::temp().filePath(QStringLiteral("quorvel_bank_dialog_in_host.png")));
        OverlayManager::instance()->closeDialog(QuestionDialog::updaterTag, false);
    }

    // Offscreen look at 1024x768 (the canvas scaled by 1024 / 1200); pictures go to the temp folder.
    void rendersAt1024x768_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("progress"); // -1: not started, -2: failed
        QTest::newRow("counts") << recordText({}, {}, 35, 12, 0) << -1;
        QTest::newRow("notes and tips, installing")
            << recordText(QStringLiteral("本次更新：\n1. 新增2024年真题两套\n2. 修正章节练习中的12道题目解析"),
                          QStringLiteral("更新后练习记录将被重置"), 0, 0, 0)
            << 45;
        QTest::newRow("forced, failed") << recordText({}, {}, 0, 8, 1) << -2;
    }
    void rendersAt1024x768()
    {
        QFETCH(QString, record);
        QFETCH(int, progress);
        // The dialog centred in the scaled canvas over the dimmed page, as the overlay host shows it.
        QTemporaryDir dir;
        const QString scene = dir.filePath(QStringLiteral("scene.qml"));
        fixture::writeAll(scene,
                          "import QtQuick\n"
                          "import Quorvel\n"
                          "Rectangle {\n"
                          "    width: 1024; height: 768; color: '#F7F7F7'\n"
                          "    Rectangle { anchors.fill: parent; color: '#75000000' }\n"
                          "    Item {\n"
                          "        width: 1200; height: 768 * 1200 / 1024\n"
                          "        scale: 1024 / 1200; transformOrigin: Item.TopLeft\n"
                          "        QuestionUpdaterDialog { objectName: 'dialog'; width: 400; anchors.centerIn: parent }\n"
                          "    }\n"
                          "}\n");
        QQuickView view;
        AppContext::attach(view.engine(), AppContext::standard());
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setSource(QUrl::fromLocalFile(scene));
        QCOMPARE(view.status(), QQuickView::Ready);
        auto *body = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("dialog"));
        QVERIFY(body);
        // The dialog body holds its own state, so the test reaches it through the property and
        // swaps in the record and the installer before anything starts.
        auto *state = body->property("downloader").value<QuestionDownloaderState *>();
        QVERIFY(state);
        state->setRecordJson(record);
        FakeInstall fake;
        state->setInstaller(fake.installer());
        if (progress != -1) {
            state->start();
            // The failed row reports 30 of 100 before it fails; the installing row reports its own
            // 45.
            fake.callback(progress < 0 ? 30 : progress, 100);
            if (progress == -2) {
                fake.fail = true;
                fake.finish();
            }
        }
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Waits for the layout to give the body its height, since a picture taken earlier could
        // show an unfinished card.
        QTRY_VERIFY(body->implicitHeight() > 300);
        const QImage shot = view.grabWindow();
        QVERIFY(!shot.isNull());
        // Each run of characters other than letters, digits and underscores becomes one
        // underscore: "forced, failed" gives forced_failed.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("_"));
        shot.save(QDir::temp().filePath(QStringLiteral("quorvel_bank_dialog_%1.png").arg(name)));
        // The card is drawn: white below its picture header, in the middle of the window.
        const QPointF below = body->mapToScene(QPointF(body->width() / 2, 165));
        // mapToScene() applies the canvas scale, so the point is in window units; it matches a
        // pixel of the picture as long as the device pixel ratio is 1.
        QCOMPARE(shot.pixelColor(below.toPoint()).rgb(), QColor(Qt::white).rgb());
        if (progress == -1)
            return;
        // Lets an install still waiting at the gate end before the fake it points to goes out of
        // scope.
        fake.finish();
    }
};

// QQuickView needs a GUI application, unlike the codec tests.
QTEST_MAIN(TstBankDownloader)
#include "tst_bank_downloader.moc"
