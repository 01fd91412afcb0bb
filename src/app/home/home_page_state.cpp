/*
 * Supplies the home page's exam countdown and the card that lists and switches exams. The
 * countdown goes from the exam calendar through countdownDays to digitsOf and is cached. Opening
 * the selector and closing it are tied together only by selectorTag: the page opens the dialog
 * under that tag, and choose closes it by the same tag before starting a switch. The card keeps no
 * list of its own; groups rebuilds it from the app state whenever groupsChanged makes QML read
 * again.
 */
#include "app/home/home_page_state.h"

#include "app/startup/app_seams.h"
#include "core/models/app_state.h"
#include "core/ui/overlay_manager.h"
#include "core/util/unawaited.h"

#include <QDebug>
#include <QQuickItem>

HomePageState::HomePageState(QObject *parent) : HomePageState(nullptr, parent) {}

HomePageState::HomePageState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

QStringList HomePageState::countdownDigits() const
{
    // An empty list is cached as well, so a page without a countdown does not ask the calendar
    // again.
    if (!m_digits) {
        UserProvider &users = *m_context.get(this).users;
        m_digits = digitsOf(countdownDays(users.examCalendar(), users.now()));
    }
    return *m_digits;
}

std::optional<int> HomePageState::countdownDays(const std::optional<ExamCalendarData> &calendar, const QDateTime &now)
{
    if (!calendar || !calendar->examDate)
        return std::nullopt;
    // Compares dates, not times: at 23:59 on the day before the exam this is still 1, and on the
    // exam day it is 0.
    const qint64 days = now.date().daysTo(calendar->examDate->date());
    if (days < 0)
        return std::nullopt;
    return int(days);
}

QStringList HomePageState::digitsOf(std::optional<int> days)
{
    QStringList digits;
    if (!days)
        return digits;
    // 120 gives "1", "2", "0". The exam day gives a single "0", unlike a missing countdown, which
    // gives no tiles.
    for (QChar c : QString::number(*days))
        digits.append(QString(c));
    return digits;
}

QString HomePageState::selectorTag()
{
    return QStringLiteral("exam_selector_attach");
}

void HomePageState::openExamSelector(QQuickItem *anchor)
{
    DialogOptions o;
    // The page stays fully visible behind the selector, while the invisible mask still catches a
    // tap outside and closes it.
    o.maskColor = Qt::transparent;
    o.clickMaskDismiss = true;
    o.keepSingle = true;
    o.animate = false;
    o.anchor = anchor;
    o.anchorAlignment = Qt::AlignBottom | Qt::AlignLeft;
    // Nobody waits for a result, since choose does the switching itself.
    Unawaited::start(m_context.get(this).overlays->showDialog(selectorTag(), QStringLiteral("qrc:/Quorvel/home/ExamSelector.qml"), {}, o),
                     QStringLiteral("Exam selector"));
}

ExamSelectorState::ExamSelectorState(QObject *parent) : ExamSelectorState(nullptr, parent) {}

ExamSelectorState::ExamSelectorState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
    m_context.whenKnown(this, [this](const AppContext &c) { follow(c); });
}

void ExamSelectorState::classBegin()
{
    m_context.begin(this);
}

void ExamSelectorState::follow(const AppContext &context)
{
    // Both signals are needed: one changes the groups and titles, the other moves the "current"
    // mark between chips.
    connect(&*context.appState, &AppState::examListsChanged, this, &ExamSelectorState::groupsChanged);
    connect(&*context.appState, &AppState::currExamChanged, this, &ExamSelectorState::groupsChanged);
}

QVariantList ExamSelectorState::groups() const
{
    const AppState &state = *m_context.get(this).appState;
    // May be empty; then no chip is marked as current.
    const auto &current = state.currExam();
    QVariantList out;
    for (const auto &[name, exams] : state.allGroups()) {
        QVariantList chips;
        for (const ExamListData &e : exams)
            chips.append(QVariantMap{{QStringLiteral("id"), e.id},
                                     {QStringLiteral("title"), e.title},
                                     {QStringLiteral("current"), current && current->id == e.id}});
        out.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("exams"), chips}});
    }
    return out;
}

void ExamSelectorState::choose(int examId)
{
    const AppContext &context = m_context.get(this);
    const AppState &state = *context.appState;
    // Used for the log line only; the switch goes by the id.
    QString title;
    for (const ExamListData &e : state.allList())
        if (e.id == examId) {
            title = e.title;
            break;
        }
    // Choosing the current exam again just closes the selector.
    const bool isCurrent = state.currExam() && state.currExam()->id == examId;
    // Taken before the close: the selector's view, and the engine it came from, go with it.
    const std::shared_ptr<ExamSwitcher> exams = context.exams;
    OverlayManager *overlays = &*context.overlays;
    overlays->closeDialog(HomePageState::selectorTag());
    qDebug().noquote() << QStringLiteral("选中考试 - ") + title;
    if (!isCurrent)
        exams->changeExam(examId);
}
