// Rules of the overlay layers: dialog results and dismissal, one-at-a-time dialogs, the toast
// slot and the loading overlay's delay.
#include "core/ui/basic_dialog.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "await_task.h"

#include "model_contract.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// One manager serves all tests in this program, so whatever a test leaves in it would be seen by
// the next.
OverlayManager *om() { return OverlayManager::instance(); }

// Starts a dialog and records its result when it completes.
// The result lives in shared storage: a dialog still open when a test ends is closed by
// cleanup() after the test's locals are gone.
struct Pending
{
    std::shared_ptr<std::optional<bool>> out = std::make_shared<std::optional<bool>>();
    QCoro::Task<void> task;
    // Empty as long as the dialog is open. Check has_value() or the optional itself before reading
    // the answer.
    const std::optional<bool> &result() const { return *out; }
};

// The shared pointer is passed by value so that the coroutine's frame keeps the storage alive
// until the answer is written, however late that is.
QCoro::Task<void> awaitInto(QCoro::Task<bool> t, std::shared_ptr<std::optional<bool>> out)
{
    *out = co_await std::move(t);
}

// Opens a dialog with no component and no properties, since the rules tested here concern the
// model and not the drawing. The coroutine starts at once: on return the dialog is already open
// or, if it was refused, already answered.
std::unique_ptr<Pending> open(const QString &tag, DialogOptions opts = {})
{
    auto p = std::make_unique<Pending>();
    p->task = awaitInto(om()->showDialog(tag, QString(), {}, std::move(opts)), p->out);
    return p;
}

// Runs queued events and then the pending deleteLater() calls, which processEvents() alone leaves
// waiting when called outside a running event loop.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestKitOverlay : public QObject
{
    Q_OBJECT
private slots:
    // Uses reset() and not hide(): shows nest, and a test that failed half-way may have left
    // several up, while one hide() ends only one of them.
    void cleanup()
    {
        LoadingManager::reset();
        om()->reset();
        settle();
    }

    void dialogResults_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("clickMaskDismiss");
        QTest::addColumn<bool>("backDismiss");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("result");
        // Read only by the "back" rows; in the others the value is a filler.
        QTest::addColumn<bool>("backTaken");

        QTest::newRow("close true") << "close-true" << true << true << true << true << false;
        // Both ways of dismissing are off here and the dialog still closes: the two options limit
        // the mask and the back action, not closeDialog().
        QTest::newRow("close false") << "close-false" << false << false << true << false << false;
        QTest::newRow("mask dismisses") << "mask" << true << true << true << false << false;
        QTest::newRow("mask kept") << "mask" << false << true << false << false << false;
        QTest::newRow("back dismisses") << "back" << true << true << true << false << true;
        // A dialog that refuses to close still uses up the back action, so the page underneath
        // does not go back.
        QTest::newRow("back kept, still taken") << "back" << true << false << false << false << true;
    }
    void dialogResults()
    {
        QFETCH(QString, action);
        QFETCH(bool, clickMaskDismiss);
        QFETCH(bool, backDismiss);
        QFETCH(bool, closed);
        QFETCH(bool, result);
        QFETCH(bool, backTaken);

        DialogOptions o;
        o.clickMaskDismiss = clickMaskDismiss;
        o.backDismiss = backDismiss;
        auto d = open("t", o);
        QVERIFY(om()->isOpen("t"));
        QVERIFY(!d->result());
        // A mask click names its dialog by id, because several dialogs may carry the same tag. Row
        // 0 is the only dialog open at this point.
        const int id = om()->dialogs()->index(0, 0).data(OverlayDialogModel::IdRole).toInt();

        if (action == "close-true")
            om()->closeDialog("t", true);
        else if (action == "close-false")
            om()->closeDialog("t", false);
        else if (action == "mask")
            om()->maskClicked(id);
        else if (action == "back")
            QCOMPARE(om()->handleBack(), backTaken);

        QCOMPARE(om()->isOpen("t"), !closed);
        QCOMPARE(d->result().has_value(), closed);
        // An open dialog has no answer to read, so the value is compared only in the rows that
        // close it.
        if (closed)
            QCOMPARE(*d->result(), result);
    }

    void closeByTagTakesTheNewestOfThatTagOnly()
    {
        auto a1 = open("a");
        auto b = open("b");
        auto a2 = open("a");
        // Open are a1, b, a2 in that order. Closing "a" takes a2, although a1 has the same tag,
        // and leaves the tags a, b.
        om()->closeDialog("a", true);
        QVERIFY(a2->result() && *a2->result());
        QVERIFY(!a1->result());
        QCOMPARE(om()->openTags(), QStringList({"a", "b"}));
        om()->closeDialog("missing", true); // nothing open with it: nothing happens
        QCOMPARE(om()->dialogCount(), 2);
        // Back closes the newest dialog of any tag.
        QVERIFY(om()->handleBack());
        QVERIFY(b->result() && !*b->result());
        // Closes a1, the last one. handleBack() returns true, so the left side is false and the
        // check rests on the count having dropped to 0.
        QVERIFY(!om()->handleBack() || om()->dialogCount() == 0);
        QVERIFY(!om()->handleBack()); // nothing left: the pages get the back action
    }

    // Dialogs opened and closed in every order, under the model checker.
    void dialogModelContract()
    {
        // Attached before the first dialog opens, so that it follows the model from empty through
        // each insertion and removal.
        ModelContract contract(om()->dialogs());
        auto a = open("a");
        auto b = open("b");
        auto c = open("a");
        QVERIFY(contract.readAll());
        // Three rows are open: a, b, a. Removing the middle one and then the newest leaves the
        // first, which covers removal at different positions.
        om()->closeDialog("b", true); // from the middle
        QVERIFY(om()->handleBack());  // the newest
        QCOMPARE(om()->dialogCount(), 1);
        auto d = open("d");
        QVERIFY(contract.readAll());
        // Two dialogs are open here, so this is the case of clearing several rows at once.
        om()->reset();
        QCOMPARE(om()->dialogs()->rowCount(), 0);
        // Lets late events arrive while the contract checker still exists to notice them.
        settle();
    }

    void keepSingleOpensOneAtATime()
    {
        DialogOptions o;
        // The option concerns dialogs with the same tag: the second one is answered false and
        // never enters the model, and the first is left untouched.
        o.keepSingle = true;
        auto first = open("submit_exam", o);
        auto second = open("submit_exam", o);
        QCOMPARE(om()->dialogCount(), 1);
        QVERIFY(second->result() && !*second->result()); // answered at once, nothing opened
        QVERIFY(!first->result());
        om()->closeDialog("submit_exam", true);
        QVERIFY(first->result() && *first->result());
        auto third = open("submit_exam", o); // free again once closed
        QCOMPARE(om()->dialogCount(), 1);
        QVERIFY(!third->result());
    }

    void closingHookRunsBeforeRemoval()
    {
        bool sawOpen = false;
        std::optional<bool> hookResult;
        DialogOptions o;
        // Asks from inside the hook whether the dialog is still listed. The hook also receives the
        // answer before the awaiting caller does its part, so both are compared below.
        o.onClosing = [&](bool r) {
            sawOpen = om()->isOpen("h");
            hookResult = r;
        };
        auto d = open("h", o);
        om()->closeDialog("h", true);
        QVERIFY(sawOpen);
        QCOMPARE(hookResult, std::optional<bool>(true));
        QCOMPARE(d->result(), std::optional<bool>(true));
    }

    void confirmDialog_data()
    {
        QTest::addColumn<bool>("withCancel");
        QTest::addColumn<bool>("withOnCancel");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirm, no cancel") << false << false << true;
        QTest::newRow("cancel with callback") << true << true << false;
        // The cancel button is offered without a callback: the dialog must still answer false, and
        // the list of calls stays empty.
        QTest::newRow("cancel without callback") << true << false << false;
        QTest::newRow("confirm with cancel") << true << true << true;
    }
    void confirmDialog()
    {
        QFETCH(bool, withCancel);
        QFETCH(bool, withOnCancel);
        QFETCH(bool, confirm);
        QStringList calls;
        ConfirmDialogArgs a;
        a.title = "温馨提示";
        a.message = "<b>not markup</b>";
        if (withCancel)
            a.cancel = QString("取消");
        a.confirm = "确认";
        a.tag = "comment_delet_confirm";
        // Records whether the dialog is still open at the time of the call, as 1 or 0; hence the
        // "confirm:1" expected below.
        a.onConfirm = [&] { calls << QString("confirm:%1").arg(om()->isOpen("comment_delet_confirm")); };
        if (withOnCancel)
            a.onCancel = [&] { calls << "cancel"; };

        auto out = std::make_shared<std::optional<bool>>();
        auto t = awaitInto(BasicDialog::showConfirmDialog(a), out);
        const std::optional<bool> &result = *out;
        QVERIFY(om()->isOpen("comment_delet_confirm"));
        const QModelIndex idx = om()->dialogs()->index(0, 0);
        const QVariantMap props = idx.data(OverlayDialogModel::PropertiesRole).toMap();
        QCOMPARE(props.value("withCancel").toBool(), withCancel);
        QCOMPARE(props.value("confirmText").toString(), QString("确认"));
        QCOMPARE(props.value("title").toString(), QString("温馨提示"));
        QCOMPARE(idx.data(OverlayDialogModel::ComponentRole).toString(), BasicDialog::confirmComponent());

        // Neither the dimming nor the back action closes it.
        om()->maskClicked(idx.data(OverlayDialogModel::IdRole).toInt());
        om()->handleBack();
        QVERIFY(om()->isOpen("comment_delet_confirm"));

        // Closing by tag with an answer is enough to trigger the matching callback, so the test
        // needs no button. True leads to onConfirm, false to onCancel if one was given.
        om()->closeDialog("comment_delet_confirm", confirm);
        QCOMPARE(result, std::optional<bool>(confirm));
        QStringList expected;
        if (confirm)
            expected << "confirm:1"; // called first, while the dialog is still open
        else if (withOnCancel)
            expected << "cancel";
        QCOMPARE(calls, expected);
    }

    void imageViewerClosesOnMaskAndFitsTheArea()
    {
        auto done = std::make_shared<bool>(false);
        // The flag is a parameter and not a capture: parameters are copied into the coroutine's
        // frame, while captures live in the lambda object and would depend on its lifetime.
        auto run = [](std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            co_await BasicDialog::imagePreviewDialog("https://example.invalid/a.png");
            *flag = true;
        };
        auto t = run(done);
        QVERIFY(om()->isOpen("image_view_dialog"));
        om()->maskClicked(om()->dialogs()->index(0, 0).data(OverlayDialogModel::IdRole).toInt());
        QVERIFY(*done);

        // These values correspond to an area of 750 by 1260, with the smaller ratio winning. For
        // 1500 by 500 the ratios are 0.5 and 2.52, for 375 by 2520 they are 2 and 0.5, and for 75
        // by 126 both are 10. A size of zero gives 1 instead of a division by zero.
        QCOMPARE(BasicDialog::imageFitScale(1500, 500), 0.5);   // width decides
        QCOMPARE(BasicDialog::imageFitScale(375, 2520), 0.5);   // height decides
        QCOMPARE(BasicDialog::imageFitScale(75, 126), 10.0);    // small pictures grow to fit
        QCOMPARE(BasicDialog::imageFitScale(0, 0), 1.0);        // not loaded yet
    }

    void newestToastWins()
    {
        QSignalSpy spy(om(), &OverlayManager::toastChanged);
        om()->showToast("first", 30);
        const int firstSerial = om()->toastSerial();
        // An hour, so that this toast cannot end by itself during the test. If it disappears, the
        // first toast's timer has ended it.
        om()->showToast("second", 60 * 60 * 1000);
        QCOMPARE(om()->toastText(), QString("second"));
        QVERIFY(om()->toastVisible());
        QVERIFY(om()->toastSerial() > firstSerial);
        // The first toast's end was cancelled: long after it, the second is still up.
        bool later = false;
        // Ten times the first toast's 30 ms, which gives a timer that was not cancelled ample time
        // to fire.
        QTimer::singleShot(300, this, [&] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(om()->toastVisible());
        // And a toast ends on its own time.
        om()->showToast("second", 1);
        QTRY_VERIFY(!om()->toastVisible());
        // The text remains after the toast is hidden; only its visibility changes.
        QCOMPARE(om()->toastText(), QString("second"));

        ToastManager::show("试题载入失败，请联系客服");
        QVERIFY(om()->toastVisible());
        QCOMPARE(om()->toastText(), QString("试题载入失败，请联系客服"));
    }

    void loadingDelay_data()
    {
        // delay, hide after (ms), spinner expected at hide time
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("hideAfter");
        // Whether the wait outlasts the delay: 200 ms against 60 does, 30 against 120 and 150
        // against 250 do not.
        QTest::addColumn<bool>("spinnerBeforeHide");
        QTest::newRow("ends within the delay") << 120 << 30 << false;
        QTest::newRow("outlasts the delay") << 60 << 200 << true;
        QTest::newRow("long delay, hide before it") << 250 << 150 << false;
    }
    void loadingDelay()
    {
        QFETCH(int, delay);
        QFETCH(int, hideAfter);
        QFETCH(bool, spinnerBeforeHide);

        bool everShown = false;
        // Latches any moment at which the spinner was visible, so a brief flash between two checks
        // is caught as well.
        auto c = connect(om(), &OverlayManager::loadingChanged, this, [&] { everShown |= om()->loadingVisible(); });
        QElapsedTimer clock;
        // Started before show(), so the measured time is never shorter than the time since the
        // request. The checks for elapsed() >= delay depend on this order.
        clock.start();
        LoadingManager::show({}, delay);
        QVERIFY(LoadingManager::pending());
        // Input is caught at once, and the catch layer ignores clicks.
        QVERIFY(om()->isOpen(LoadingManager::maskTag()));
        om()->maskClicked(om()->dialogs()->index(0, 0).data(OverlayDialogModel::IdRole).toInt());
        QVERIFY(om()->isOpen(LoadingManager::maskTag()));
        // The back action is taken by the catch layer but does not close it, so the user can
        // neither tap nor go back past a loading that has just begun.
        QVERIFY(om()->handleBack());
        QVERIFY(om()->isOpen(LoadingManager::maskTag()));

        if (spinnerBeforeHide) {
            QTRY_VERIFY_WITH_TIMEOUT(om()->loadingVisible(), delay + 500);
            QVERIFY(clock.elapsed() >= delay);
            QCOMPARE(om()->loadingText(), LoadingManager::defaultText());
        } else {
            // Hidden before its delay: nothing is to be shown meanwhile, and only a wait shows that.
            // A coarse timer may fire up to a twentieth early; a loaded machine may wait past the delay.
            QTest::qWait(hideAfter);
            // For a delay of 120 the spinner must be absent up to 108 ms. If the wait ran over
            // that, its timer may rightly have fired, and the check is skipped.
            if (clock.elapsed() < delay * 9 / 10)
                QVERIFY(!om()->loadingVisible());
        }
        // Taken before hide(), to tell further down whether the hide really came ahead of the
        // delay on this run.
        const qint64 hiddenAt = clock.elapsed();
        LoadingManager::hide();
        QVERIFY(!om()->loadingVisible());
        // Hiding ends the spinner but not the catch layer. In the 120 ms row, hidden after about
        // 30 ms, input stays blocked for about 90 ms more.
        if (clock.elapsed() < delay - 10)
            QVERIFY(om()->isOpen(LoadingManager::maskTag())); // still blocked until the delay ends
        QTRY_VERIFY_WITH_TIMEOUT(!om()->isOpen(LoadingManager::maskTag()), delay + 500);
        QVERIFY(clock.elapsed() >= delay);
        // The claim that the spinner never appeared is made only if the hide came in time; on a
        // slow machine it may have appeared legitimately.
        if (spinnerBeforeHide || hiddenAt < delay * 9 / 10)
            QCOMPARE(everShown, spinnerBeforeHide);
        QVERIFY(!om()->loadingVisible());
        // The lambda refers to a local variable while its context object, the test, lives on, so
        // the connection must end before this function does.
        disconnect(c);
    }

    // Shows nest: the overlay stays until the last one ends and shows the newest text still up;
    // each show's delay closes its own input catcher only.
    void showsNestAndEachCatcherClosesAtItsOwnDelay()
    {
        QList<int> closed;
        auto c = connect(om(), &OverlayManager::dialogClosed, this, [&](const QString &, int id, bool) { closed << id; });
        // show() returns a handle for this one show. With it hide() can end that show even when it
        // is not the newest.
        const int outer = LoadingManager::show({}, 0);
        const int outerMask = om()->newestDialogId(LoadingManager::maskTag());
        QTRY_VERIFY(om()->loadingVisible());
        // The minute's delay keeps the inner show waiting for the whole test, so only the outer
        // catcher is expected in the list of closed ones.
        const int inner = LoadingManager::show(QString("登录中..."), 60000);
        const int innerMask = om()->newestDialogId(LoadingManager::maskTag());
        QCOMPARE(closed, QList<int>{outerMask});
        // The depth already counts the inner show, but its text is not used while its delay is
        // still running.
        QCOMPARE(om()->loadingText(), LoadingManager::defaultText());
        QCOMPARE(LoadingManager::depth(), 2);

        // Ends the older show first. What is left is the inner one, and the overlay stays up for
        // it although its own delay has not run out.
        LoadingManager::hide(outer);
        // The inner show is still up, its catcher open: the overlay stays.
        QVERIFY(om()->loadingVisible());
        QVERIFY(om()->isOpen(LoadingManager::maskTag()));
        QCOMPARE(om()->newestDialogId(LoadingManager::maskTag()), innerMask);
        LoadingManager::hide(inner);
        QVERIFY(!om()->loadingVisible());
        QVERIFY(!LoadingManager::pending());
        LoadingManager::hide(); // nothing up: nothing changes
        QCOMPARE(LoadingManager::depth(), 0);
        disconnect(c);
    }

    void anInnerShowsTextGivesWayToTheOuterOne()
    {
        LoadingGuard outer(QString("考试切换中..."), 0);
        QTRY_VERIFY(om()->loadingVisible());
        {
            // The newest text is displayed while this guard lives. At the end of the block its
            // destructor ends the inner show, and the outer text has to return without the overlay
            // going away.
            LoadingGuard inner(QString("下载中..."), 0);
            QTRY_COMPARE(om()->loadingText(), QString("下载中..."));
        }
        QVERIFY(om()->loadingVisible());
        QCOMPARE(om()->loadingText(), QString("考试切换中..."));
        // Ends the show ahead of the guard's own end of scope.
        outer.release();
        QVERIFY(!om()->loadingVisible());
    }

    // A dialog opened while loading (the bank update during sign-in) is above the indicator and
    // takes the back action; one that was open before stays under it.
    void dialogsOpenedWhileLoadingAreAboveIt()
    {
        om()->showDialog("before", QString());
        LoadingManager::show({}, 0);
        QTRY_VERIFY(om()->loadingVisible());
        // With a delay of 0 the input catcher closes again as soon as events run. Waiting for it
        // to go leaves "before" as the only dialog.
        QTRY_COMPARE(om()->openTags(), QStringList{"before"});
        // The number of dialogs that lie under the indicator: those at positions below it were
        // open first, those from it upwards came later.
        QCOMPARE(om()->loadingBase(), 1);
        QVERIFY(om()->handleBack());                 // taken by the loading indicator
        QCOMPARE(om()->openTags(), QStringList{"before"});

        // Gets position 1, which is not below the base of 1, so it counts as above the indicator
        // and the back action goes to it.
        om()->showDialog("questionUpdater", QString());
        QCOMPARE(om()->loadingBase(), 1);
        QVERIFY(om()->handleBack());                 // closes the dialog above the indicator
        QCOMPARE(om()->openTags(), QStringList{"before"});

        // Removing a dialog from beneath has to lower the base as well. If it stayed at 1, "after"
        // at position 0 would be taken for a dialog under the indicator, and the back action would
        // not close it.
        om()->closeDialog("before");
        QCOMPARE(om()->loadingBase(), 0);
        om()->showDialog("after", QString());
        QVERIFY(om()->handleBack());
        QCOMPARE(om()->dialogCount(), 0);
        LoadingManager::hide();
    }

    void showAfterHideWinsAndTextIsReplaced()
    {
        // The first show is hidden within its delay. Its leftovers must not cancel the second
        // show, which is requested directly afterwards.
        LoadingManager::show({}, 40);
        LoadingManager::hide();
        LoadingManager::show(QString("考试切换中..."), 40);
        QTRY_VERIFY_WITH_TIMEOUT(om()->loadingVisible(), 500);
        QCOMPARE(om()->loadingText(), QString("考试切换中..."));
        int shows = 0;
        // Connected once the overlay is up, so it counts only what the next show causes. One
        // change means the text was swapped in place; hiding and showing again would give more.
        auto c = connect(om(), &OverlayManager::loadingChanged, this, [&] { ++shows; });
        LoadingManager::show(QString("正在退出登陆..."), 20);
        QTRY_COMPARE_WITH_TIMEOUT(om()->loadingText(), QString("正在退出登陆..."), 500);
        QVERIFY(om()->loadingVisible()); // kept up, only the text changed
        QCOMPARE(shows, 1);
        disconnect(c);
        // Without a handle, hide() ends one show, so two calls are needed for the two that are
        // still up.
        LoadingManager::hide();
        QVERIFY(om()->loadingVisible()); // the first show is still up
        LoadingManager::hide();
        QVERIFY(!om()->loadingVisible());
        LoadingManager::hide(); // hide with nothing shown: nothing changes
        QVERIFY(!om()->loadingVisible());
    }

    void guardHidesOnEveryPath()
    {
        // The pause of 60 ms outlasts the guard's 20 ms, so the overlay is due before the
        // exception is thrown. Unwinding destroys the guard before the handler runs, and the true
        // result shows that the handler was reached.
        auto failing = []() -> QCoro::Task<bool> {
            try {
                LoadingGuard guard({}, 20);
                co_await QCoro::sleepFor(std::chrono::milliseconds(60));
                throw std::runtime_error("service down");
            } catch (const std::runtime_error &) {
                co_return true;
            }
            co_return false;
        };
        // Leaves by a co_return in the middle of the body, where no explicit hide is written: the
        // guard's destructor has to do the work.
        auto early = [](bool leave) -> QCoro::Task<int> {
            LoadingGuard guard({}, 20);
            co_await QCoro::sleepFor(std::chrono::milliseconds(60));
            if (leave)
                co_return 1;
            co_return 2;
        };
        QVERIFY(testsupport::awaitTask(failing()));
        QVERIFY(!LoadingManager::pending());
        QVERIFY(!om()->loadingVisible());

        QCOMPARE(testsupport::awaitTask(early(true)), 1);
        QVERIFY(!om()->loadingVisible());
        QVERIFY(!LoadingManager::pending());

        {
            LoadingGuard g({}, 10);
            QTRY_VERIFY_WITH_TIMEOUT(om()->loadingVisible(), 500);
            // The guard still goes out of scope afterwards. The check behind the block covers the
            // destructor of a guard that was already released.
            g.release();
            QVERIFY(!om()->loadingVisible());
        }
        QVERIFY(!om()->loadingVisible());
    }
};

// A core application is enough: the tests read the manager's state and draw nothing, while the
// delays and toasts need only its event loop.
QTEST_GUILESS_MAIN(TestKitOverlay)
#include "tst_kit_overlay.moc"
