/*
 * Keeps what the question view shows in step with a run and passes the user's answers back to it.
 * A change of the run's index leads through initData to changeQuestion, which sets m_index and
 * m_subIndex, and on to rebuild, which refills the option rows and emits rebuilt. The getters
 * store nothing: they look up the run's question and result lists through those two indexes on
 * each read. Answers go through commitAnswer to the run, whose outcome may start the advance
 * timer. The handler and componentComplete may come in either order; the first load waits for
 * both.
 */
#include "app/question/question_item_state.h"

#include "app/question/question_html.h"
#include "core/preferences.h"
#include "core/settings/setting_provider.h"
#include "core/ui/basic_dialog.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "core/util/unawaited.h"
#include "practice/assembly/question_database.h"
#include "practice/run/answer_card.h"
#include "practice/run/practice_type.h"
#include "practice/run/question_handler.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Base delay before an automatic advance, in milliseconds. scheduleAdvance multiplies it by a
// scale, so a scale of 0.5 gives 150.
constexpr int kAdvanceMs = 300;

// Compares by class name along the inheritance chain, so controls derived from the two Qt Quick
// text items count as well. A null item, meaning nothing has the focus, gives false.
bool isTextInput(QQuickItem *item)
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

} // namespace

// ---- options ----

int QuestionOptionModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows.size(); }

QVariant QuestionOptionModel::data(const QModelIndex &index, int role) const
{
    // A delegate may still ask with an index from before the rows shrank; it gets an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case LetterRole: return r.letter;
    case TextRole: return r.text;
    case RichRole: return r.rich;
    case BadgeColorRole: return r.badge.background;
    case LetterColorRole: return r.badge.letter;
    default: return {};
    }
}

QHash<int, QByteArray> QuestionOptionModel::roleNames() const
{
    return {{LetterRole, "letter"}, {TextRole, "optionText"}, {RichRole, "rich"},
            {BadgeColorRole, "badgeColor"}, {LetterColorRole, "letterColor"}};
}

// With an unchanged row count the rows are swapped in place and dataChanged is emitted, so the
// view keeps its delegates: a tick on a four-option question only updates four rows. A different
// count, such as four to five, resets the model.
void QuestionOptionModel::setRows(QList<Row> rows)
{
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        // Without rows there is no valid first or last index to report.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(m_rows.size() - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// ---- state ----

QuestionItemState::QuestionItemState(QObject *parent) : QuestionItemState(nullptr, parent) {}

// The timer is single-shot and its slot checks again, when it fires, that the question it was
// started on is still shown. The discussion object is a child of this one and is deleted with it.
QuestionItemState::QuestionItemState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_discussion(new QuestionDiscussion(this))
{
    m_advance.setSingleShot(true);
    connect(&m_advance, &QTimer::timeout, this, [this] {
        // The advance belongs to the question it was started on, in a run still going.
        if (!m_handler || runEnded() || m_index != m_advanceIndex || m_subIndex != m_advanceSub)
            return;
        if (!m_advanceChild) {
            emit nextRequested();
            return;
        }
        const QuestionListData *parent = parentQuestion();
        // The last child has no successor here. With three children, child 1 moves on to 2, while
        // child 2 stays.
        if (parent && m_subIndex && *m_subIndex < parent->subList.size() - 1)
            changeQuestion(*m_subIndex + 1);
    });
}

// m_window is a QPointer, so a window destroyed earlier reads as null and is not touched.
QuestionItemState::~QuestionItemState()
{
    m_advance.stop();
    if (m_window)
        m_window->removeEventFilter(this);
}

QObject *QuestionItemState::handlerObject() const { return m_handler.data(); }

void QuestionItemState::setHandlerObject(QObject *handler) { setHandler(qobject_cast<QuestionHandler *>(handler)); }

// The old run's connections and pending advance go first, since the new run could stand at the
// same index and the timer's check would then pass for the wrong run. Before componentComplete the
// handler is only stored. Passing null afterwards leads to initData with index -1, which empties
// the view.
void QuestionItemState::setHandler(QuestionHandler *handler)
{
    if (m_handler == handler)
        return;
    disconnect(m_indexConnection);
    disconnect(m_reciteConnection);
    disconnect(m_endConnection);
    cancelAdvance();
    m_handler = handler;
    if (m_handler) {
        m_indexConnection = connect(m_handler, &QuestionHandler::currentIndexChanged, this, [this] { initData(); });
        m_reciteConnection = connect(m_handler, &QuestionHandler::isReciteChanged, this, [this] { rebuild(); });
        m_endConnection = connect(m_handler, &QuestionHandler::endedChanged, this, [this] { cancelAdvance(); });
    }
    emit handlerChanged();
    if (m_complete)
        initData();
}

// The event filter sits on one window at a time. It has to leave the old window before m_window
// changes, or that window's keys would still pass through eventFilter.
void QuestionItemState::setKeyWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    emit keyWindowChanged();
}

// QML calls this once the initial properties are set. A handler assigned before then was only
// stored by setHandler, so its first question is loaded here.
void QuestionItemState::componentComplete()
{
    m_complete = true;
    if (m_handler)
        initData();
}

// Needs a handler unless setPreferences was given an object; storeResumePosition checks for one
// before it calls this.
Preferences &QuestionItemState::prefs() const
{
    // The view keeps its resume positions where its run keeps its own.
    return m_prefs ? *m_prefs : m_handler->context().preferences();
}

// No handler counts as ended, so callers that test this first may use m_handler afterwards.
bool QuestionItemState::runEnded() const { return !m_handler || m_handler->isEnded(); }

// ---- the question shown ----

const QuestionListData *QuestionItemState::currQuestion() const
{
    if (!m_handler || m_index < 0 || m_index >= m_handler->questionList().size())
        return nullptr;
    // The returned pointer leads into the run's own list. Fetch it again after anything that may
    // change the list instead of keeping it.
    const QuestionListData &q = m_handler->questionList().at(m_index);
    // changeQuestion clamps the child index to 0 or more, so only the upper end is checked.
    if (m_subIndex)
        return *m_subIndex < q.subList.size() ? &q.subList.at(*m_subIndex) : nullptr;
    return &q;
}

// Bounds come from the result list, not the question list, so a question may exist without a
// record. Callers that need both test both pointers. The record is the run's own and writable.
QuestionResultData *QuestionItemState::currResult() const
{
    if (!m_handler || m_index < 0 || m_index >= m_handler->resultList().size())
        return nullptr;
    QuestionResultData &r = m_handler->resultList()[m_index];
    if (m_subIndex)
        return *m_subIndex < r.subList.size() ? &r.subList[*m_subIndex] : nullptr;
    return &r;
}

// Non-null only while a child is shown, which makes it the test for that too: showMaterial and
// selectChild rely on it.
const QuestionListData *QuestionItemState::parentQuestion() const
{
    if (!m_subIndex || !m_handler || m_index < 0 || m_index >= m_handler->questionList().size())
        return nullptr;
    return &m_handler->questionList().at(m_index);
}

bool QuestionItemState::isExamStyle() const
{
    return m_handler && m_handler->isExamStyle();
}

bool QuestionItemState::isRecite() const { return m_handler && m_handler->isRecite(); }

// The order matters: storeResumePosition reads the m_index that changeQuestion sets. A case
// question starts again at its first child.
void QuestionItemState::initData()
{
    changeQuestion(0);
    storeResumePosition();
}

// The pending advance is dropped before the indexes move. shownChanged goes out before rebuild, so
// its receivers already see the new indexes but still the old option rows and revision.
void QuestionItemState::changeQuestion(int subIndex)
{
    cancelAdvance();
    m_discussion->questionChanged();
    m_index = m_handler ? m_handler->currentIndex() : -1;
    m_subIndex.reset();
    if (m_handler && m_index >= 0 && m_index < m_handler->questionList().size()) {
        const QuestionListData &q = m_handler->questionList().at(m_index);
        // A missing record yields a default one with no children, so the size test below fails and
        // no child is chosen.
        const QuestionResultData &r = m_handler->resultList().value(m_index);
        // Question and record share one child index, so a child is shown only if both lists have
        // the same length. The request is clamped: 5 among three children becomes 2.
        if (!q.subList.isEmpty() && q.subList.size() == r.subList.size())
            m_subIndex = std::clamp(subIndex, 0, int(q.subList.size()) - 1);
    }
    emit shownChanged();
    rebuild();
}

// Ignored unless a child is shown already. It bypasses initData, so switching tabs does not store
// the resume position again.
void QuestionItemState::selectChild(int subIndex)
{
    if (parentQuestion())
        changeQuestion(subIndex);
}

void QuestionItemState::storeResumePosition()
{
    if (!m_handler || m_index < 0 || m_index >= m_handler->questionList().size())
        return;
    // The positions are derived from the whole question; the child shown is not passed on.
    const auto keys =
        QuestionRules::resumePositions(m_handler->questionDetail(), m_handler->questionList().at(m_index));
    for (const auto &[key, value] : keys)
        prefs().setInt(key, value);
}

// The getters read the run afresh but announce nothing themselves, so whatever alters a record or
// the recite mode has to end here for the view to notice.
void QuestionItemState::rebuild()
{
    rebuildOptions();
    // The panel's build starts the load, so its first build already shows the placeholders.
    m_discussion->viewRebuilt(showAnalysis());
    // Raised before the signal, so a binding that reads revision on rebuilt gets the new number.
    ++m_revision;
    emit rebuilt();
}

void QuestionItemState::rebuildOptions()
{
    QList<QuestionOptionModel::Row> rows;
    const QuestionListData *q = currQuestion();
    const QuestionResultData *r = currResult();
    // When the question is not answered through options, the list stays empty and setRows clears
    // the rows of the previous question.
    if (q && r && answerArea() == QLatin1String("options")) {
        const QStringList checked = r->checked.value_or(QStringList());
        const bool answered = r->result.has_value();
        const bool exam = isExamStyle();
        const bool recite = isRecite();
        for (const QuestionOptionData &o : q->optionList) {
            QuestionOptionModel::Row row;
            row.letter = o.seq.value_or(QString());
            const auto text = QuestionHtml::optionText(o.content.value_or(QString()));
            row.text = text.text;
            row.rich = text.rich;
            // Ticks and right answers are both matched by the option's letter, not by its position
            // in the list.
            row.badge = QuestionRules::optionBadge(checked.contains(row.letter), answered, exam, recite,
                                                   r->rightList.contains(row.letter));
            rows.append(row);
        }
    }
    m_options.setRows(std::move(rows));
}

// ---- what is shown ----

bool QuestionItemState::showMaterial() const { return parentQuestion() != nullptr; }

QString QuestionItemState::material() const
{
    const QuestionListData *p = parentQuestion();
    return p ? QuestionHtml::prepare(p->content.value_or(QString())) : QString();
}

QVariantList QuestionItemState::childTabs() const
{
    QVariantList tabs;
    const QuestionListData *p = parentQuestion();
    if (!p)
        return tabs;
    const int n = p->subList.size();
    // With three children and m_subIndex 1 the labels are 1/3, 2/3 and 3/3, and the second is
    // active.
    for (int i = 0; i < n; ++i)
        tabs.append(QVariantMap{{QStringLiteral("label"), QStringLiteral("%1/%2").arg(i + 1).arg(n)},
                                {QStringLiteral("active"), m_subIndex == i}});
    return tabs;
}

QString QuestionItemState::typeLabel() const
{
    const QuestionListData *q = currQuestion();
    return q ? QuestionDatabase::typeLabel(q->type) : QString();
}

QString QuestionItemState::stem() const
{
    const QuestionListData *q = currQuestion();
    return q ? QuestionHtml::prepare(q->content.value_or(QString())) : QString();
}

QString QuestionItemState::answerArea() const
{
    const QuestionListData *q = currQuestion();
    // A type introduction takes no answer; a case question is answered through its children.
    if (!q || !m_handler || !m_handler->takesAnswers(m_index, m_subIndex))
        return QStringLiteral("none");
    const int type = q->typeOr(QuestionType::Single);
    // The type alone is not enough: a choice question without options falls through to "typed".
    if (QuestionType::hasOptions(type) && !q->optionList.isEmpty())
        return QStringLiteral("options");
    if (type == QuestionType::Case)
        return QStringLiteral("none");
    return QStringLiteral("typed");
}

bool QuestionItemState::optionsReact() const
{
    const QuestionResultData *r = currResult();
    if (!r)
        return false;
    // Mirrors the branches of tapOption, so change both together. In exam style a choice stays
    // open to change; otherwise it closes once judged or while reciting.
    return isExamStyle() || (!r->result && !isRecite());
}

bool QuestionItemState::showSubmit() const
{
    const QuestionListData *q = currQuestion();
    const QuestionResultData *r = currResult();
    if (!q || !r || answerArea() != QLatin1String("options"))
        return false;
    const int type = q->typeOr(QuestionType::Single);
    // Other choice types commit on the tap itself and need no button.
    if (type != QuestionType::Multiple && type != QuestionType::Indefinite)
        return false;
    // In an exam the button stays after an answer was recorded, so it can be submitted again;
    // submitChoice accepts the same case.
    return (!r->result && !isRecite()) || m_handler->isExam();
}

bool QuestionItemState::showInput() const
{
    const QuestionResultData *r = currResult();
    // Depends on the stored text, not on the judgement: the input gives way as soon as submitTyped
    // has stored something.
    return r && answerArea() == QLatin1String("typed") && !r->answer;
}

QString QuestionItemState::myAnswer() const
{
    const QuestionResultData *r = currResult();
    return r ? r->answer.value_or(QString()) : QString();
}

bool QuestionItemState::showSelfJudge() const
{
    const QuestionResultData *r = currResult();
    // A view-only run offers no judgement: it takes no answer.
    return r && answerArea() == QLatin1String("typed") && !r->result && !m_handler->isTemp();
}

// Outside exam style the analysis appears while reciting or once the question is judged, but not
// for a case question as a whole. In exam style only the two run types below show it, and only
// once the record holds an answer.
bool QuestionItemState::showAnalysis() const
{
    const QuestionResultData *r = currResult();
    if (!r)
        return false;
    if (r->type == QuestionType::Introduction)
        return false;
    if (!isExamStyle())
        return r->type != QuestionType::Case && (isRecite() || r->result.has_value());
    const int runType = m_handler->questionDetail().type;
    return (runType == PracticeType::SmartPaper || runType == PracticeType::ChapterQuiz) &&
           r->answer.has_value();
}

bool QuestionItemState::showAnswerResult() const
{
    const QuestionResultData *r = currResult();
    return r && QuestionType::hasOptions(r->type);
}

QString QuestionItemState::referenceAnswer() const
{
    const QuestionResultData *r = currResult();
    // The letters are joined without a separator: A and C give "AC".
    return r ? r->rightList.join(QString()) : QString();
}

QString QuestionItemState::userAnswer() const
{
    const QuestionResultData *r = currResult();
    return r ? r->checked.value_or(QStringList()).join(QString()) : QString();
}

bool QuestionItemState::userAnswerRight() const
{
    // The run's judgement of the answer shown.
    const QuestionResultData *r = currResult();
    // An unjudged record also reads as false, so false alone does not mean a wrong answer.
    return r && r->result.value_or(false);
}

qreal QuestionItemState::lineHeightFor(const QString &html, qreal textLineHeight) const
{
    return QuestionHtml::hasPicture(html) ? 1.0 : textLineHeight;
}

QString QuestionItemState::analysisHtml() const
{
    const QuestionListData *q = currQuestion();
    return q ? QuestionHtml::sanitize(QuestionDetail::analysisHtml(q->analysisText.value_or(QString()))) : QString();
}

QString QuestionItemState::topicName() const
{
    const QuestionListData *q = currQuestion();
    return q ? q->topicName.value_or(QString()) : QString();
}

QVariantList QuestionItemState::shuffleColumns() const
{
    QVariantList out;
    const QuestionResultData *r = currResult();
    if (!r || !r->randMap)
        return out;
    for (const auto &c : QuestionDetail::shuffleColumns(*r->randMap))
        out.append(QVariantMap{{QStringLiteral("before"), c.before}, {QStringLiteral("after"), c.after}});
    return out;
}

double QuestionItemState::difficulty() const
{
    const QuestionListData *q = currQuestion();
    return q ? DifficultyStars::questionValue(*q) : 1;
}

// ---- answering ----

void QuestionItemState::tapOption(int row)
{
    const QuestionListData *q = currQuestion();
    const QuestionResultData *r = currResult();
    // The row refers to the rows last built, so a tap that arrives after they shrank is dropped
    // here.
    if (!q || !r || row < 0 || row >= m_options.rows().size() || runEnded())
        return;
    const QString letter = m_options.rows().at(row).letter;
    const int type = q->typeOr(QuestionType::Single);
    const bool single = type == QuestionType::Single || type == QuestionType::TrueFalse;
    QStringList letters;
    // In exam style a single choice replaces the earlier one, and tapping the ticked option
    // commits it again instead of clearing it.
    if (isExamStyle()) {
        if (single) {
            commitAnswer(type, QStringList{letter});
            return;
        }
        letters = QuestionRules::toggleLetter(r->checked.value_or(QStringList()), letter);
    } else if (!r->result && !isRecite()) {
        letters = QuestionRules::toggleLetter(r->checked.value_or(QStringList()), letter);
        if (single) {
            commitAnswer(type, letters);
            return;
        }
    } else {
        return;
    }
    // Ticks of a multiple choice are only stored in the run; submitChoice later reads them back
    // from the record and commits them.
    m_handler->setTicked(m_index, m_subIndex, letters);
    rebuild();
}

void QuestionItemState::submitChoice()
{
    const QuestionListData *q = currQuestion();
    const QuestionResultData *r = currResult();
    if (!q || !r || runEnded())
        return;
    const int type = q->typeOr(QuestionType::Single);
    const QStringList letters = r->checked.value_or(QStringList());
    const bool enough = letters.size() >= QuestionRules::minimumTicks(type);
    // Outside an exam a judged question is not committed twice; with enough ticks the call then
    // ends without a toast.
    if (enough && (!r->result || m_handler->isExam())) {
        commitAnswer(type, letters);
        return;
    }
    if (!enough)
        ToastManager::show(QuestionRules::tooFewTicksToast(type));
}

void QuestionItemState::submitTyped(const QString &text)
{
    const QuestionResultData *r = currResult();
    if (!r || r->answer || !showInput())
        return;
    if (text.isEmpty()) {
        ToastManager::show(QStringLiteral("请输入答案"));
        return;
    }
    // Storing the text does not judge it; that is left to selfJudge. If the run refuses the text,
    // nothing changed and no rebuild is needed.
    if (m_handler->setAnswerText(m_index, m_subIndex, text))
        rebuild();
}

void QuestionItemState::selfJudge(bool mastered)
{
    if (!showSelfJudge() || runEnded())
        return;
    commitAnswer(QuestionType::QuestionAnswer, std::nullopt, mastered);
}

// Callers give either checked or mastered, not both: option taps and submitChoice pass letters,
// selfJudge passes no letters and its verdict. If the run does not take the answer, the view stays
// as it was.
void QuestionItemState::commitAnswer(int type, std::optional<QStringList> checked, std::optional<bool> mastered)
{
    Q_UNUSED(type);
    if (!m_handler || runEnded())
        return;
    const QuestionHandler::AnswerOutcome outcome = m_handler->answer(m_index, m_subIndex, {checked, mastered});
    if (!outcome.taken)
        return;
    // Told before the rebuild below, which hands the same object the new visibility of the
    // analysis.
    m_discussion->answerJudged(outcome.right);
    if (outcome.questionChanged)
        emit answerCommitted();
    switch (outcome.next) {
    case QuestionHandler::AnswerOutcome::Next::Question:
        scheduleAdvance(false);
        break;
    case QuestionHandler::AnswerOutcome::Next::Child:
        scheduleAdvance(true);
        break;
    case QuestionHandler::AnswerOutcome::Next::Stay:
        break;
    }
    // Picks up the judgement the run has just recorded. Unlike changeQuestion, it leaves the
    // advance timer started above running.
    rebuild();
}

// Remembers the question and child so that the timeout can tell whether the user has moved on
// meanwhile. Starting a running timer restarts it, so there is at most one pending advance.
void QuestionItemState::scheduleAdvance(bool child)
{
    m_advanceChild = child;
    m_advanceIndex = m_index;
    m_advanceSub = m_subIndex;
    // setDelayScale wins over the context's pace. A scale of 0 fires on the next pass of the event
    // loop, and a negative one is raised to 0.
    m_advance.start(std::max(0, int(kAdvanceMs * m_delayScale.value_or(context().timings.questionAdvanceScale))));
}

void QuestionItemState::cancelAdvance() { m_advance.stop(); }

// ---- links and keys ----

void QuestionItemState::tapOptionAt(int row, const QString &link)
{
    if (link.isEmpty())
        tapOption(row);
    else
        openLink(link);
}

void QuestionItemState::openLink(const QString &link)
{
    // A link that yields no picture is ignored; nothing else is opened.
    const QString image = QuestionHtml::imageFromLink(link);
    if (!image.isEmpty())
        Unawaited::start(BasicDialog::imagePreviewDialog(image), QStringLiteral("Picture preview"));
}

// Moves only the run's index; the view follows through currentIndexChanged. At index 0 nothing
// happens.
void QuestionItemState::stepBack()
{
    if (m_handler && !runEnded() && m_handler->currentIndex() > 0)
        m_handler->setCurrentIndex(m_handler->currentIndex() - 1);
}

void QuestionItemState::stepOn()
{
    // With five questions, index 4 is the last and stays; the hand-in is not requested from here.
    if (m_handler && !runEnded() && m_handler->currentIndex() < m_handler->questionList().size() - 1)
        m_handler->setCurrentIndex(m_handler->currentIndex() + 1);
}

bool QuestionItemState::eventFilter(QObject *watched, QEvent *event)
{
    // The event type first: comparing with the window's pointer casts it, which is not valid for the
    // events a window sends while it is being destroyed.
    if (event->type() == QEvent::KeyRelease && watched == m_window) {
        // The cast relies on the event type tested above.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        // Not while a text input has the focus or a dialog is open over the page.
        if (arrow && !key->isAutoRepeat() && !isTextInput(m_window->activeFocusItem()) &&
            m_context.get(this).overlays->dialogCount() == 0) {
            if (key->key() == Qt::Key_Left)
                stepBack();
            else
                stepOn();
        }
    }
    // The key is not consumed, so the window still receives it after a move.
    return QObject::eventFilter(watched, event);
}
