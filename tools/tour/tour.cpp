#include "tour.h"

#include "app/controllers/app_controller.h"
#include "app/controllers/exam_controller.h"
#include "app/frame/page_frame_state.h"
#include "app/login/qrcode_login_state.h"
#include "app/question/question_item_state.h"
#include "app/startup/startup.h"
#include "bank/models/question_models.h"
#include "app/question/question_discussion.h"
#include "core/account/user_provider.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/ui/overlay_manager.h"
#include "core/util/unawaited.h"
#include "devservice_process.h"
#include "manual_clock.h"
#include "answer_letters.h"
#include "scene_items.h"
#include "practice/dialogs/question_dialog.h"
#include "practice/run/question_handler.h"
#include "practice/run/run_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

struct TourFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString &what) { throw TourFailure(what.toStdString()); }

using SceneItems::visibleItems;

QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

// An image of a single colour shows nothing at all.
bool isBlank(const QImage &img)
{
    if (img.isNull())
        return true;
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            if (img.pixel(x, y) != first)
                return false;
    return true;
}

QString sizeText(QSize s) { return QString::number(s.width()) + QLatin1Char('x') + QString::number(s.height()); }

} // namespace

const QStringList &Tour::stopNames()
{
    static const QStringList names = {
        QStringLiteral("login"),
        QStringLiteral("home"),
        QStringLiteral("dialog-exam-selector"),
        QStringLiteral("dialog-daily-setting"),
        QStringLiteral("dialog-smart-paper"),
        QStringLiteral("avatar-menu"),
        QStringLiteral("dialog-bank-update"),
        QStringLiteral("error-book-empty"),
        QStringLiteral("chapter"),
        QStringLiteral("dialog-chapter-setting"),
        QStringLiteral("question-practice"),
        QStringLiteral("question-typed"),
        QStringLiteral("question-case"),
        QStringLiteral("question-analysis"),
        QStringLiteral("question-analysis-scrolled"),
        QStringLiteral("question-comments"),
        QStringLiteral("dialog-error-report"),
        QStringLiteral("question-recite"),
        QStringLiteral("dialog-hand-in"),
        QStringLiteral("result"),
        QStringLiteral("result-wrong-analysis"),
        QStringLiteral("chapter-continue"),
        QStringLiteral("past-papers"),
        QStringLiteral("question-exam"),
        QStringLiteral("dialog-exam-paused"),
        QStringLiteral("dialog-exam-hand-in"),
        QStringLiteral("result-exam"),
        QStringLiteral("past-papers-scored"),
        QStringLiteral("mock-papers"),
        QStringLiteral("mock-papers-locked"),
        QStringLiteral("quality"),
        QStringLiteral("top-errors"),
        QStringLiteral("top-errors-short"),
        QStringLiteral("dialog-top-error-update"),
        QStringLiteral("special"),
        QStringLiteral("special-test-points"),
        QStringLiteral("error-book"),
        QStringLiteral("favourites"),
        QStringLiteral("feedback"),
        QStringLiteral("feedback-question"),
    };
    return names;
}

QDateTime Tour::fixedNow() { return QDateTime(QDate(2026, 3, 2), QTime(9, 30)); }

Tour::Tour(Options options) : m_options(std::move(options)) {}

Tour::~Tour()
{
    m_engine.reset();
    m_service.reset();
}

// --- grabbing ---

QImage Tour::grab() const { return m_window->grabWindow(); }

// Waits until the screen is drawn as it ends: the loading indicator and any toast gone from the
// picture (not only their flags down: both fade out after), the dialogs faded and scaled in, the
// animations of the items shown at their end, the pictures loaded, and then two grabs in a row
// alike; answers the last grab. Two grabs alike alone are no proof: a slow rise (the score gauge's
// bar) can move by less than a pixel between them. A screen that does not get there ends the tour
// with what it waited for.
QImage Tour::settle()
{
    OverlayManager *overlay = OverlayManager::instance();
    waitUntil([overlay] { return !overlay->loadingVisible() && !overlay->isOpen(QStringLiteral("loadingMask")); },
              QStringLiteral("the loading indicator to close"), 15000);
    // A toast of an earlier step is no part of the screen.
    waitUntil([this, overlay] { return !overlay->toastVisible() && !toastDrawn(); }, QStringLiteral("the toast to go"), 5000);
    waitUntil(
        [this] {
            if (find(QStringLiteral("loadingLayer")))
                return false; // fading out
            for (QQuickItem *i : visibleItems(m_window->contentItem()))
                if (i->objectName() == QLatin1String("dialogBody") && (i->opacity() < 1 || i->scale() != 1))
                    return false; // fading in
            return true;
        },
        QStringLiteral("the overlays to finish fading"), 5000);
    waitUntil([this] { return !animating(); }, QStringLiteral("the animations to end"), 8000);
    waitUntil(
        [this] {
            for (QQuickItem *i : visibleItems(m_window->contentItem())) {
                // Image.Loading and Loader.Loading are both 2.
                if ((i->inherits("QQuickImageBase") || i->inherits("QQuickLoader")) && i->property("status").toInt() == 2)
                    return false;
            }
            return true;
        },
        QStringLiteral("the pictures to load"), 8000);
    QImage last = grab();
    QImage settled;
    waitUntil(
        [&] {
            QTest::qWait(120);
            QImage now = grab();
            if (now == last && !toastDrawn() && !animating()) {
                settled = std::move(now);
                return true;
            }
            last = std::move(now);
            return false;
        },
        QStringLiteral("two grabs in a row alike"), 10000);
    return settled;
}

bool Tour::animating() const
{
    for (QQuickItem *i : visibleItems(m_window->contentItem())) {
        for (QObject *o : i->children()) {
            // An animation declared in the item, or the one of a Behavior of the item's.
            const QObjectList animations = o->inherits("QQuickBehavior") ? o->children() : QObjectList{o};
            for (QObject *a : animations)
                // Endless ones (a spinner) never end: two grabs alike decide for those.
                if (a->inherits("QQuickAbstractAnimation") && a->property("running").toBool()
                    && a->property("loops").toInt() >= 0)
                    return true;
        }
    }
    return false;
}

bool Tour::toastDrawn() const
{
    for (QQuickItem *i : visibleItems(m_window->contentItem()))
        if (QByteArray(i->metaObject()->className()).startsWith("ToastPill"))
            return true;
    return false;
}

// Resizes the window and waits until the scene is laid out at the new size (the canvas scaled by
// width / 1200): a window system may answer the resize later than it was asked for.
void Tour::resizeTo(QSize size)
{
    m_window->resize(size);
    QQuickItem *canvas = find(QStringLiteral("canvas"));
    waitUntil(
        [this, size, canvas] {
            return m_window->size() == size && m_window->contentItem()->width() == size.width()
                && (!canvas || qFuzzyCompare(canvas->scale(), size.width() / 1200.0));
        },
        QStringLiteral("the window to take the size %1").arg(sizeText(size)), 5000);
    QCoreApplication::processEvents();
}

void Tour::shot(const QString &name, const std::function<void()> &beforeGrab, const std::function<QSize(QSize)> &windowAt)
{
    if (!stopNames().contains(name))
        fail(QStringLiteral("%1 is not a stop of the tour").arg(name));
    if (!m_options.only.isEmpty() && !m_options.only.contains(name))
        return;
    const QSize walking = m_window->size();
    for (const QSize &size : m_options.sizes) {
        const QSize window = windowAt ? windowAt(size) : size;
        resizeTo(window);
        if (beforeGrab)
            beforeGrab();
        else
            hover(QPointF(1, m_window->height() * 1200.0 / m_window->width() - 1)); // over nothing that reacts
        const QImage img = settle();
        if (img.size() != window)
            fail(QStringLiteral("%1: the grab is %2, not %3").arg(name, sizeText(img.size()), sizeText(window)));
        if (isBlank(img))
            fail(QStringLiteral("%1 at %2 is blank (one colour)").arg(name, sizeText(size)));
        const QString file = QDir(m_options.outDir).filePath(name + QLatin1Char('-') + sizeText(size) + QStringLiteral(".png"));
        // The strongest compression: the references kept in the repository are these files.
        const QImage kept = m_options.grey ? img.convertToFormat(QImage::Format_Grayscale8) : img;
        if (!kept.save(file, "PNG", 0))
            fail(QStringLiteral("could not write %1").arg(file));
    }
    resizeTo(walking);
    m_written << name;
    std::printf("tour: %s\n", qPrintable(name));
    std::fflush(stdout);
}

// --- finding and tapping ---

QQuickItem *Tour::find(const QString &name) const { return findIn(m_window->contentItem(), name); }

QQuickItem *Tour::findIn(QQuickItem *under, const QString &name) const
{
    for (QQuickItem *i : visibleItems(under))
        if (i->objectName() == name)
            return i;
    return nullptr;
}

QQuickItem *Tour::findText(const QString &text) const
{
    for (QQuickItem *i : visibleItems(m_window->contentItem()))
        if (i->metaObject()->indexOfProperty("text") >= 0 && i->property("text").toString() == text)
            return i;
    return nullptr;
}

QQuickItem *Tour::waitFor(const QString &name, int ms)
{
    QQuickItem *found = nullptr;
    waitUntil([&] { return (found = find(name)) != nullptr; }, QStringLiteral("\"%1\" to show").arg(name), ms);
    return found;
}

void Tour::waitUntil(const std::function<bool()> &done, const QString &what, int ms)
{
    if (!QTest::qWaitFor(done, ms))
        fail(QStringLiteral("waited %1 ms for %2 (route %3)").arg(ms).arg(what, Navigator::instance()->currentRoute()));
}

// A tap at the item's centre once no loading mask takes the input, after scrolling it into view
// as the wheel would.
void Tour::tap(QQuickItem *item)
{
    OverlayManager *overlay = OverlayManager::instance();
    waitUntil([overlay] { return !overlay->isOpen(QStringLiteral("loadingMask")) && !overlay->loadingVisible(); },
              QStringLiteral("the loading indicator to close"), 15000);
    SceneItems::scrollIntoView(item);
    QString why;
    const std::optional<QPoint> at = SceneItems::tapPoint(m_window, item, &why);
    if (!at)
        fail(why);
    if (!m_window->contentItem()->contains(*at))
        fail(QStringLiteral("\"%1\" is outside the window").arg(item->objectName()));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, *at);
}

void Tour::tapNamed(const QString &name) { tap(waitFor(name)); }

// Moves the pointer to a point given in design units (the canvas is 1200 units wide).
void Tour::hover(QPointF canvasPoint)
{
    const qreal scale = m_window->width() / 1200.0;
    QTest::mouseMove(m_window, (canvasPoint * scale).toPoint());
}

// Scrolls the views holding the item until its top is margin design units below the top of
// the view (or the view is at its end), a wheel notch at a time with a frame between notches.
void Tour::scrollToTop(QQuickItem *item, qreal margin)
{
    constexpr qreal notch = 120;
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        // A list that follows its own binding (the comments) is not for the wheel.
        if (!p->inherits("QQuickFlickable") || !p->property("interactive").toBool())
            continue;
        const qreal most = qMax<qreal>(0, p->property("contentHeight").toReal() - p->height());
        for (int i = 0; i < 200; ++i) {
            const qreal y = p->property("contentY").toReal();
            const qreal want = qBound<qreal>(0, y + item->mapToItem(p, QPointF(0, 0)).y() - margin, most);
            if (qAbs(want - y) < 0.5)
                break;
            p->setProperty("contentY", want > y ? qMin(want, y + notch) : qMax(want, y - notch));
            grab();
        }
    }
}

// Types text into the item with the focus as an input method commits it (Chinese included).
void Tour::typeText(const QString &text)
{
    QQuickItem *focus = m_window->activeFocusItem();
    if (!focus)
        fail(QStringLiteral("nothing has the focus to type \"%1\" into").arg(text));
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(focus, &commit);
}

// Shows the question at index in the run by its answer card.
void Tour::showQuestion(int index)
{
    QuestionHandler *r = run_();
    if (r->currentIndex() == index)
        return;
    tapNamed(QStringLiteral("cardItem") + QString::number(index));
    waitUntil([r, index] { return r->currentIndex() == index; }, QStringLiteral("question %1").arg(index + 1));
}

// --- pages and dialogs ---

// The route is on top and its view loaded, not the stand-in of a view that is not built.
void Tour::expectRoute(const QString &route)
{
    waitUntil([route] { return Navigator::instance()->currentRoute() == route; }, QStringLiteral("route %1").arg(route));
    QQuickItem *page = waitFor(QStringLiteral("page:") + route);
    // Loader.Ready is 1, Loader.Error 3.
    waitUntil([page] { return page->property("status").toInt() != 2; }, QStringLiteral("the view of %1 to load").arg(route));
    const QString source = page->property("source").toUrl().toString();
    if (page->property("status").toInt() != 1)
        fail(QStringLiteral("the view of %1 (%2) failed to load").arg(route, source));
    if (source.endsWith(QLatin1String("RoutePlaceholder.qml")))
        fail(QStringLiteral("%1 shows the placeholder page").arg(route));
}

// The open dialogs, not counting the mask the loading indicator puts up.
static int dialogsShown()
{
    int n = 0;
    for (const QString &tag : OverlayManager::instance()->openTags())
        n += tag != QLatin1String("loadingMask") ? 1 : 0;
    return n;
}

void Tour::openDialogByTap(const QString &tapName, const QString &bodyName)
{
    const int before = dialogsShown();
    tapNamed(tapName);
    waitUntil([before] { return dialogsShown() > before; },
              QStringLiteral("a dialog after the tap on \"%1\"").arg(tapName));
    if (!bodyName.isEmpty())
        waitFor(bodyName);
}

void Tour::closeDialogs()
{
    OverlayManager *overlay = OverlayManager::instance();
    for (int i = 0; i < 10 && overlay->dialogCount() > 0; ++i) {
        overlay->closeDialog(QString());
        QTest::qWait(10);
    }
    waitUntil([overlay] { return overlay->dialogCount() == 0; }, QStringLiteral("the dialogs to close"), 5000);
}

void Tour::backTo(const QString &route)
{
    for (int i = 0; i < 6 && Navigator::instance()->currentRoute() != route; ++i) {
        if (!Navigator::instance()->back())
            break;
        QTest::qWait(10);
    }
    expectRoute(route);
}

void Tour::goHome()
{
    closeDialogs();
    if (Navigator::instance()->currentRoute() != QLatin1String("/"))
        Navigator::instance()->removeAllAndShow(QStringLiteral("/"));
    expectRoute(QStringLiteral("/"));
    waitFor(QStringLiteral("homeWidget"));
}

QuestionHandler *Tour::run_() const { return qobject_cast<QuestionHandler *>(AppState::instance().currentHandler()); }

// Answers the question shown as a user would: the options and "提交答案", or typed text and the
// self-judgement; a case question's first child.
void Tour::answerShown(const QuestionListData &q, bool right)
{
    const int type = q.type.value_or(QuestionType::Single);
    QQuickItem *item = waitFor(QStringLiteral("questionItem"));
    auto tapLetters = [&](const QuestionListData &shown, const QStringList &letters) {
        for (const QString &letter : letters) {
            int row = -1;
            for (int i = 0; i < shown.optionList.size(); ++i)
                if (shown.optionList.at(i).seq.value_or(QString()) == letter)
                    row = i;
            if (row < 0)
                fail(QStringLiteral("question %1 has no option %2").arg(q.id.value_or(0)).arg(letter));
            QQuickItem *option = findIn(item, QStringLiteral("option") + QString::number(row));
            if (!option)
                fail(QStringLiteral("option %1 is not shown").arg(row));
            tap(option);
        }
    };
    if (type == QuestionType::Case) {
        if (q.subList.isEmpty())
            fail(QStringLiteral("case question %1 has no children").arg(q.id.value_or(0)));
        tapNamed(QStringLiteral("childTab0"));
        answerShown(q.subList.first(), right);
        return;
    }
    if (type == QuestionType::Single || type == QuestionType::TrueFalse) {
        tapLetters(q, {right ? AnswerLetters::right(q).value(0) : AnswerLetters::wrong(q)});
    } else if (QuestionType::hasOptions(type)) {
        tapLetters(q, right ? AnswerLetters::right(q) : QStringList{AnswerLetters::wrong(q)});
        tapNamed(QStringLiteral("submitChoiceButton"));
    } else {
        QQuickItem *input = waitFor(QStringLiteral("answerInput"));
        tap(input);
        waitUntil([input] { return input->hasActiveFocus(); }, QStringLiteral("the answer input to take the focus"));
        for (char ch : std::string("answer"))
            QTest::keyClick(m_window, ch);
        tapNamed(QStringLiteral("submitTypedButton"));
        tapNamed(right ? QStringLiteral("masteredButton") : QStringLiteral("notMasteredButton"));
    }
}

// --- the stops ---

void Tour::loginPage()
{
    expectRoute(QStringLiteral("/login_page"));
    QQuickItem *qr = waitFor(QStringLiteral("qrImage"));
    waitUntil([qr] { return !qr->property("source").toString().isEmpty() && qr->property("status").toInt() != 2; },
              QStringLiteral("the QR code picture"));
    if (qr->property("status").toInt() != 1)
        fail(QStringLiteral("the QR code picture did not load (Image.status %1)").arg(qr->property("status").toInt()));
    shot(QStringLiteral("login"));
}

void Tour::signIn()
{
    // The phone confirms the code shown.
    if (m_service->control(QStringLiteral("POST"), QStringLiteral("/__dev/login/confirm")).value("code", -1) != 0)
        fail(QStringLiteral("the local service did not confirm the sign-in code"));
    waitUntil([] { return Navigator::instance()->currentRoute() == QLatin1String("/") && AppController::instance()->isReady(); },
              QStringLiteral("the home page after sign-in"), 30000);
    expectRoute(QStringLiteral("/"));
    QQuickItem *task = waitFor(QStringLiteral("dailyTask"));
    waitUntil([task] { return textOf(task).contains(QLatin1Char('/')); }, QStringLiteral("today's task on the home page"));
    QQuickItem *progress = waitFor(QStringLiteral("chapterProgressText"));
    waitUntil([progress] { return !textOf(progress).contains(QLatin1String("--")); },
              QStringLiteral("the chapter progress on the home page"));
    // The start-up check of the bank version may open the update dialog; the tour shows it later.
    QTest::qWait(200);
    closeDialogs();
    shot(QStringLiteral("home"));
}

void Tour::homeDialogs()
{
    goHome();
    openDialogByTap(QStringLiteral("examTitle"), QStringLiteral("examSelector"));
    shot(QStringLiteral("dialog-exam-selector"));
    closeDialogs();

    openDialogByTap(QStringLiteral("dailySetting"), QStringLiteral("dailySettingDialog"));
    shot(QStringLiteral("dialog-daily-setting"));
    closeDialogs();

    openDialogByTap(QStringLiteral("tile:smartPaper"), QStringLiteral("smartPaperDialog"));
    shot(QStringLiteral("dialog-smart-paper"));
    closeDialogs();

    // The avatar menu opens while the pointer is over the avatar (top right of the frame).
    const QPointF avatar(1200 - 35 - 20, 35);
    shot(QStringLiteral("avatar-menu"), [&] {
        hover(avatar);
        waitUntil([this] { return findText(QStringLiteral("退出登陆")) != nullptr; }, QStringLiteral("the avatar menu"));
    });
    hover(QPointF(600, 600));

    // The bank update prompt, with the version record the service holds for the current exam.
    const qint64 examId = AppController::instance()->currExamId();
    Unawaited::start(
        [](qint64 id) -> QCoro::Task<void> {
            auto fetch = ExamController::instance()->getExamGzFile(id);
            std::optional<Json> record = co_await std::move(fetch);
            if (!record)
                co_return;
            QuestionVersionData data = QuestionVersionData::fromMap(*record);
            auto shown = QuestionDialog::showQuestionUpdaterDialog(*OverlayManager::instance(), std::move(data));
            co_await std::move(shown);
        }(examId),
        QStringLiteral("Bank update dialog"));
    waitUntil([] { return OverlayManager::instance()->isOpen(QuestionDialog::updaterTag); },
              QStringLiteral("the bank update dialog"));
    shot(QStringLiteral("dialog-bank-update"));
    closeDialogs();
}

void Tour::chapterRoad()
{
    goHome();
    tapNamed(QStringLiteral("chapterCard"));
    expectRoute(QStringLiteral("/chapter_page"));
    QQuickItem *page = waitFor(QStringLiteral("page:/chapter_page"));
    QQuickItem *row1 = nullptr;
    waitUntil([&] { return (row1 = findIn(page, QStringLiteral("chapterRow:1"))) != nullptr; },
              QStringLiteral("the first chapter row"));
    tap(findIn(row1, QStringLiteral("chapterRowLine")));
    waitUntil([&] { return findIn(row1, QStringLiteral("chapterSubRow:1")) && row1->property("heightFactor").toDouble() == 1.0; },
              QStringLiteral("the first chapter to open"));
    shot(QStringLiteral("chapter"));

    openDialogByTap(QStringLiteral("chapterSettings"), QString());
    shot(QStringLiteral("dialog-chapter-setting"));
    closeDialogs();

    QQuickItem *sub = findIn(row1, QStringLiteral("chapterSubRow:1"));
    tap(findIn(sub, QStringLiteral("chapterRowButton")));
    waitUntil([this] { return run_() && Navigator::instance()->currentRoute() == QLatin1String("/question_page"); },
              QStringLiteral("a chapter run on the question page"));
    expectRoute(QStringLiteral("/question_page"));
    QuestionHandler *r = run_();
    waitFor(QStringLiteral("stemText"));
    // Moving on by itself after an answer would leave the analysis before it is grabbed.
    for (const char *name : {"successNextSwitch", "errorNextSwitch"})
        if (QQuickItem *s = find(QString::fromLatin1(name)); s && s->property("checked").toBool()) {
            tap(s);
            waitUntil([s] { return !s->property("checked").toBool(); }, QStringLiteral("%1 off").arg(QString::fromLatin1(name)));
        }
    shot(QStringLiteral("question-practice"));

    // The question is starred, so that the favourites have something to list.
    QQuickItem *star = waitFor(QStringLiteral("favouriteToggle"));
    const QColor unstarred = star->property("tone").value<QColor>();
    tap(star);
    waitUntil([star, unstarred] { return star->property("tone").value<QColor>() != unstarred; }, QStringLiteral("the question to be starred"));

    auto firstOf = [r](std::initializer_list<int> types) {
        for (int i = 0; i < r->questionCount(); ++i)
            if (std::find(types.begin(), types.end(), r->questionAt(i)->type.value_or(QuestionType::Single)) != types.end())
                return i;
        fail(QStringLiteral("the chapter run has no question of type %1").arg(*types.begin()));
    };

    // A fill-in with an answer typed and not yet handed in.
    showQuestion(firstOf({QuestionType::FillIn, QuestionType::QuestionAnswer}));
    QQuickItem *input = waitFor(QStringLiteral("answerInput"));
    tap(input);
    waitUntil([input] { return input->hasActiveFocus(); }, QStringLiteral("the answer input to take the focus"));
    const QString typed = QStringLiteral("C30 混凝土，浇筑后 12 h 内覆盖养护，不少于 7 d");
    typeText(typed);
    waitUntil([input, &typed] { return textOf(input) == typed; }, QStringLiteral("the typed answer in the input"));
    shot(QStringLiteral("question-typed"));

    // A case question on its second child's tab.
    showQuestion(firstOf({QuestionType::Case}));
    tapNamed(QStringLiteral("childTab1"));
    QQuickItem *item = waitFor(QStringLiteral("questionItem"));
    waitUntil(
        [item] {
            QObject *state = item->findChild<QuestionItemState *>();
            return state && state->property("currSubIndex").toInt() == 1;
        },
        QStringLiteral("the case question's second child"));
    shot(QStringLiteral("question-case"));

    // A wrong answer to a single choice shows the reference answer and the analysis; the one
    // the service has the most comments for (it seeds three on row ids 2 mod 4, two on odd ones).
    auto comments = [r](int i) {
        const qint64 row = r->questionAt(i)->dataId.value_or(0);
        return row % 4 == 2 ? 3 : row % 4 == 0 ? 0 : 2;
    };
    int single = firstOf({QuestionType::Single});
    for (int i = single + 1; i < r->questionCount(); ++i)
        if (r->questionAt(i)->type.value_or(0) == QuestionType::Single && comments(i) > comments(single))
            single = i;
    showQuestion(single);
    answerShown(*r->questionAt(single), false);
    QQuickItem *panel = waitFor(QStringLiteral("analysisPanel"));
    waitUntil(
        [this] {
            QuestionItemState *state = find(QStringLiteral("questionItem"))->findChild<QuestionItemState *>();
            return state && !state->discussion()->loading();
        },
        QStringLiteral("the statistics and comments of the analysis"));
    shot(QStringLiteral("question-analysis"));
    // Scrolled by the wheel: the analysis at the top of the page, then the comments.
    shot(QStringLiteral("question-analysis-scrolled"), [&] { scrollToTop(panel, 16); });
    shot(QStringLiteral("question-comments"), [&] { scrollToTop(waitFor(QStringLiteral("commentArea")), 16); });
    scrollToTop(waitFor(QStringLiteral("questionFlick")), 0);

    openDialogByTap(QStringLiteral("reportButton"), QString());
    shot(QStringLiteral("dialog-error-report"));
    closeDialogs();

    tapNamed(QStringLiteral("reciteSegment"));
    waitUntil([r] { return r->isRecite(); }, QStringLiteral("the recite mode"));
    shot(QStringLiteral("question-recite"));
    tapNamed(QStringLiteral("practiceSegment"));
    waitUntil([r] { return !r->isRecite(); }, QStringLiteral("the practice mode"));

    // Hand in with questions left: the confirmation, then the result.
    tapNamed(QStringLiteral("handInButton"));
    waitUntil([this] { return find(QStringLiteral("submitExamButton")) != nullptr; }, QStringLiteral("the hand-in confirmation"));
    shot(QStringLiteral("dialog-hand-in"));
    tapNamed(QStringLiteral("submitExamButton"));
    expectRoute(QStringLiteral("/question_result_page"));
    waitFor(QStringLiteral("answeredCount"));
    shot(QStringLiteral("result"));

    tapNamed(QStringLiteral("wrongAnalysisButton"));
    waitUntil([this] { return Navigator::instance()->currentRoute() == QLatin1String("/question_page") && run_(); },
              QStringLiteral("the wrong-answer analysis"));
    expectRoute(QStringLiteral("/question_page"));
    waitFor(QStringLiteral("analysisPanel"));
    shot(QStringLiteral("result-wrong-analysis"));
}

// The chapter page again, after a chapter was left unfinished: the "继续上次" card.
void Tour::continueCard()
{
    goHome();
    tapNamed(QStringLiteral("chapterCard"));
    expectRoute(QStringLiteral("/chapter_page"));
    waitFor(QStringLiteral("continueCard"));
    shot(QStringLiteral("chapter-continue"));
}

// The error book before any answer: nothing to review.
void Tour::emptyErrorBook()
{
    goHome();
    tapNamed(QStringLiteral("tile:errorCollect"));
    expectRoute(QStringLiteral("/error_page"));
    QQuickItem *book = waitFor(QStringLiteral("errorIndex"));
    waitUntil([&] { return findIn(book, QStringLiteral("errorCount:all")) != nullptr; }, QStringLiteral("the error counts"));
    shot(QStringLiteral("error-book-empty"));
}

void Tour::examRoad()
{
    goHome();
    tapNamed(QStringLiteral("tile:zti"));
    expectRoute(QStringLiteral("/zti_page"));
    waitFor(QStringLiteral("ztiCard0"));
    shot(QStringLiteral("past-papers"));

    tap(findIn(waitFor(QStringLiteral("ztiCard0")), QStringLiteral("examButton")));
    waitUntil([this] { return run_() && run_()->isExam() && Navigator::instance()->currentRoute() == QLatin1String("/question_page"); },
              QStringLiteral("a past paper sat as an exam"));
    expectRoute(QStringLiteral("/question_page"));
    QuestionHandler *r = run_();
    waitFor(QStringLiteral("stemText"));
    answerShown(*r->questionAt(0), true);
    waitUntil([r] { return r->resultAt(0)->checked.has_value() || r->resultAt(0)->result.has_value(); },
              QStringLiteral("the first answer of the exam"));
    shot(QStringLiteral("question-exam"));

    openDialogByTap(QStringLiteral("pauseButton"), QStringLiteral("ztiPausedDialog"));
    shot(QStringLiteral("dialog-exam-paused"));
    tapNamed(QStringLiteral("resumeExamButton"));
    waitUntil([] { return OverlayManager::instance()->dialogCount() == 0; }, QStringLiteral("the exam to resume"));

    tapNamed(QStringLiteral("handInButton"));
    waitFor(QStringLiteral("submitExamButton"));
    shot(QStringLiteral("dialog-exam-hand-in"));
    tapNamed(QStringLiteral("submitExamButton"));
    expectRoute(QStringLiteral("/question_result_page"));
    waitFor(QStringLiteral("answeredCount"));
    shot(QStringLiteral("result-exam"));

    // The past-paper page keeps its last figures when a run above it closes; opened again it shows
    // the new score.
    goHome();
    tapNamed(QStringLiteral("tile:zti"));
    expectRoute(QStringLiteral("/zti_page"));
    QQuickItem *card = waitFor(QStringLiteral("ztiCard0"));
    waitUntil([&] { return findIn(card, QStringLiteral("lastScore")) != nullptr; }, QStringLiteral("the score on the paper's card"));
    shot(QStringLiteral("past-papers-scored"));
}

void Tour::cataloguePages()
{
    goHome();
    tapNamed(QStringLiteral("tile:secret"));
    expectRoute(QStringLiteral("/secret_page"));
    waitFor(QStringLiteral("secretWidget"));
    shot(QStringLiteral("mock-papers"));

    // The current mock papers are locked while the exam is more than two months away: the
    // calendar moves the exam 100 days on for one visit of the page, then back.
    const QString calendarPath = QStringLiteral("/partner/examKeeper/getExamKeeperBySecondCategoryAndAreaName?secondCategoryId=")
        + QString::number(AppController::instance()->currExamId());
    const DevServiceProcess::Json usual = m_service->control(QStringLiteral("GET"), calendarPath);
    const auto &shown = UserProvider::instance().examCalendar();
    const QDate usualDay = shown && shown->examDate ? shown->examDate->date() : QDate();
    const QDateTime far(fixedNow().date().addDays(100), QTime(9, 0));
    auto moveExam = [this](const DevServiceProcess::Json &reply, const QDate &day) {
        m_service->control(QStringLiteral("POST"), QStringLiteral("/__dev/account/calendar"),
                           {{"examId", AppController::instance()->currExamId()}, {"reply", reply}});
        Unawaited::start(UserProvider::instance().initCalendarData(), QStringLiteral("Exam calendar"));
        waitUntil(
            [day] {
                const auto &calendar = UserProvider::instance().examCalendar();
                return calendar && calendar->examDate && calendar->examDate->date() == day;
            },
            QStringLiteral("the exam calendar"));
    };
    DevServiceProcess::Json later = usual;
    later["data"]["eKTimeList"] = DevServiceProcess::Json::array(
        {{{"type", "5"}, {"name", "考试"}, {"startTime", far.toMSecsSinceEpoch()}}});
    moveExam(later, far.date());
    goHome();
    tapNamed(QStringLiteral("tile:secret"));
    expectRoute(QStringLiteral("/secret_page"));
    waitFor(QStringLiteral("lockPanel"));
    shot(QStringLiteral("mock-papers-locked"));
    moveExam(usual, usualDay);

    goHome();
    tapNamed(QStringLiteral("tile:quality"));
    expectRoute(QStringLiteral("/quality_page"));
    waitFor(QStringLiteral("qualityWidget"));
    shot(QStringLiteral("quality"));

    // First in the tour to ask the service for the top-error set: the next answer differs, so
    // "更新" has a change to offer.
    goHome();
    tapNamed(QStringLiteral("tile:topError"));
    expectRoute(QStringLiteral("/top_error_page"));
    QQuickItem *count = waitFor(QStringLiteral("topErrorCount"));
    waitUntil([count] { return !textOf(count).isEmpty(); }, QStringLiteral("the number of top errors"));
    shot(QStringLiteral("top-errors"));
    // In a short window (as wide again by half, as high) the page scrolls beside its bar.
    shot(QStringLiteral("top-errors-short"), {}, [](QSize s) { return QSize(s.width() * 3 / 2, s.height()); });
    openDialogByTap(QStringLiteral("topErrorUpdate"), QStringLiteral("topErrorUpdateBody"));
    shot(QStringLiteral("dialog-top-error-update"));
    closeDialogs();

    goHome();
    tapNamed(QStringLiteral("tile:testTopic"));
    expectRoute(QStringLiteral("/test_topic_page"));
    waitFor(QStringLiteral("featureCards"));
    shot(QStringLiteral("special"));
    // The test points, further down the page.
    QQuickItem *section = waitFor(QStringLiteral("topicSection"), 10000);
    shot(QStringLiteral("special-test-points"), [&] {
        for (QQuickItem *p = section->parentItem(); p; p = p->parentItem())
            if (p->inherits("QQuickFlickable")) {
                const QPointF top = section->mapToItem(p, QPointF(0, 0));
                const qreal most = qMax<qreal>(0, p->property("contentHeight").toReal() - p->height());
                p->setProperty("contentY", qBound<qreal>(0, p->property("contentY").toReal() + top.y() - 16, most));
                break;
            }
    });
}

void Tour::reviewPages()
{
    goHome();
    tapNamed(QStringLiteral("tile:errorCollect"));
    expectRoute(QStringLiteral("/error_page"));
    waitFor(QStringLiteral("errorIndex"));
    shot(QStringLiteral("error-book"));
    tapNamed(QStringLiteral("collectTabButton"));
    waitFor(QStringLiteral("collectIndex"));
    shot(QStringLiteral("favourites"));
}

void Tour::otherPages()
{
    goHome();
    PageFrameState::instance()->openFeedback();
    expectRoute(QStringLiteral("/feed_back_page"));
    waitFor(QStringLiteral("feedbackPanel"));
    shot(QStringLiteral("feedback"));
    // "题目反馈" adds the module group: the form scrolls beside its bar.
    tap(findIn(waitFor(QStringLiteral("categoryGrid")), QStringLiteral("option:题目反馈")));
    waitFor(QStringLiteral("moduleGrid"));
    shot(QStringLiteral("feedback-question"));
}

// Runs one road; a failure is recorded with the road's name and the tour goes on from the home page.
void Tour::stop(const QString &group, const std::function<void()> &body, bool recover)
{
    m_group = group;
    try {
        body();
    } catch (const std::exception &e) {
        const QString what = group + QStringLiteral(": ") + QString::fromUtf8(e.what());
        std::fprintf(stderr, "tour: FAILED %s\n", qPrintable(what));
        m_failures << what;
        if (!recover)
            return;
        try {
            goHome();
        } catch (const std::exception &again) {
            m_failures << QStringLiteral("back to the home page: ") + QString::fromUtf8(again.what());
            throw;
        }
    }
}

int Tour::run()
{
    if (!QDir().mkpath(m_options.outDir)) {
        std::fprintf(stderr, "tour: cannot make %s\n", qPrintable(m_options.outDir));
        return 1;
    }
    m_home = std::make_unique<QTemporaryDir>();
    m_service = std::make_unique<DevServiceProcess>();
    qputenv("QUORVEL_DEVSERVICE", m_options.devservice.toUtf8());
    if (!QFile::exists(m_options.banks + QStringLiteral("/questions_101.db"))) {
        std::fprintf(stderr, "tour: no sample banks in %s (build the target sample_banks)\n", qPrintable(m_options.banks));
        return 1;
    }
    // The service's clock stands at the tour's time and its QR codes encode one text.
    if (!m_service->start({QStringLiteral("--banks"), m_options.banks, QStringLiteral("--now"),
                           fixedNow().toString(Qt::ISODate), QStringLiteral("--qr-text"), QStringLiteral("quorvel-tour")})) {
        std::fprintf(stderr, "tour: the local service %s did not start\n", qPrintable(m_options.devservice));
        return 1;
    }
    qputenv("QUORVEL_SERVICE_URL", m_service->baseUrl().toUtf8());
    qputenv("QUORVEL_PARTNER_URL", (m_service->baseUrl() + QStringLiteral("/partner/")).toUtf8());
    AppPaths::setRoot(m_home->path());
    Preferences::resetShared();
    Startup::prepareApplication();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    Startup::Options startOptions;
    // Fast polling of the sign-in code and short pauses after an answer: the tour only looks.
    startOptions.timings.loginPollScale = 0.01;
    startOptions.timings.questionAdvanceScale = 0.01;
    // The same pictures on every run: the wall clock stands still, shuffles and picks follow one
    // seed, run UUIDs are counted and the run clocks never tick while the tour looks.
    const QDateTime now = fixedNow();
    startOptions.clock = testsupport::wallClock([now] { return now; });
    startOptions.setUpRuns = [](RunEnvironment &runs) {
        runs.seed(20260302);
        runs.setUuidSource([n = 0]() mutable {
            return QStringLiteral("00000000-0000-4000-8000-%1").arg(++n, 12, 10, QLatin1Char('0'));
        });
        runs.setTickerPeriodMs(24 * 3600 * 1000);
    };
    if (!Startup::start(*m_engine, startOptions)) {
        std::fprintf(stderr, "tour: the application did not start\n");
        return 1;
    }
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
    if (!m_window) {
        std::fprintf(stderr, "tour: the application has no window\n");
        return 1;
    }
    m_window->resize(m_options.sizes.first());

    QElapsedTimer clock;
    clock.start();
    try {
        stop(QStringLiteral("sign-in page"), [this] { loginPage(); }, false);
        stop(QStringLiteral("sign-in"), [this] { signIn(); });
        stop(QStringLiteral("home dialogs"), [this] { homeDialogs(); });
        stop(QStringLiteral("empty error book"), [this] { emptyErrorBook(); });
        stop(QStringLiteral("chapter practice"), [this] { chapterRoad(); });
        stop(QStringLiteral("continue card"), [this] { continueCard(); });
        stop(QStringLiteral("past-paper exam"), [this] { examRoad(); });
        stop(QStringLiteral("catalogue pages"), [this] { cataloguePages(); });
        stop(QStringLiteral("error book"), [this] { reviewPages(); });
        stop(QStringLiteral("other pages"), [this] { otherPages(); });
    } catch (const std::exception &) {
        // Not even the home page opens any more: the remaining stops are listed as missing below.
    }
    try {
        closeDialogs();
    } catch (const std::exception &) {
    }

    QStringList missing;
    for (const QString &name : stopNames())
        if ((m_options.only.isEmpty() || m_options.only.contains(name)) && !m_written.contains(name))
            missing << name;
    std::printf("tour: %lld stops x %lld sizes in %.1f s into %s\n", static_cast<long long>(m_written.size()),
                static_cast<long long>(m_options.sizes.size()), clock.elapsed() / 1000.0, qPrintable(m_options.outDir));
    if (missing.isEmpty() && m_failures.isEmpty())
        return 0;
    for (const QString &f : m_failures)
        std::fprintf(stderr, "tour: failure: %s\n", qPrintable(f));
    if (!missing.isEmpty())
        std::fprintf(stderr, "tour: not written: %s\n", qPrintable(missing.join(QStringLiteral(", "))));
    return 1;
}
