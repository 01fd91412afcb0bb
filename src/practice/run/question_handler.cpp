#include "practice/run/question_handler.h"

#include "core/models/app_state.h"
#include "core/models/daily_task_data.h"
#include "core/nav/navigator.h"
#include "core/preferences.h"
#include "core/ui/basic_dialog.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "practice/run/practice_type.h"
#include "practice/run/run_environment.h"
#include "progress/stores/paper_database.h"
#include "core/util/unawaited.h"

#include <QDebug>
#include <QTimer>
#include <algorithm>

namespace {

// Starts a task nobody awaits; its failure is printed.
void startDetached(QCoro::Task<void> task, const char *what)
{
    Unawaited::start(std::move(task), QString::fromUtf8(what));
}

const QString &submitComponent()
{
    static const QString url = QStringLiteral("qrc:/Quorvel/question/SubmitExamDialog.qml");
    return url;
}

Json optText(const std::optional<QString> &v) { return v ? Json(json::s(*v)) : Json(nullptr); }
template <typename T>
Json optNum(const std::optional<T> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

// Keeps the run alive while one of its coroutines is suspended.
// Counts a suspended step of the run; the run is released only when none is left. The run
// may be gone by the time the step ends (deleted while its dialog was open): then nothing is
// touched.
struct BusyGuard
{
    QPointer<QObject> owner;
    int *count;
    std::function<void()> onIdle;
    BusyGuard(QObject *o, int &c, std::function<void()> idle) : owner(o), count(&c), onIdle(std::move(idle)) { ++c; }
    ~BusyGuard()
    {
        if (!owner)
            return;
        if (--*count == 0 && onIdle)
            onIdle();
    }
};

} // namespace

// ---------------------------------------------------------------- option shuffle

namespace OptionShuffle {

QStringList letters(const QuestionListData &question)
{
    QStringList out;
    for (const QuestionOptionData &o : question.optionList)
        out << o.seq.value_or(QString());
    return out;
}

QStringList apply(QuestionListData &question, QuestionResultData &record, bool shuffle)
{
    QStringList right = question.answerOption.value_or(QString()).split(QLatin1Char(','));
    const int type = question.typeOr(0);
    const bool choice = type == QuestionType::Single || type == QuestionType::Multiple
                        || type == QuestionType::Indefinite;
    if (shuffle || record.randMap) {
        if (!record.randMap && choice && !question.optionList.isEmpty()) {
            const QStringList before = letters(question);
            QStringList after = before;
            RunEnvironment::instance().shuffle(after);
            QMap<QString, QString> map;
            for (qsizetype k = 0; k < before.size(); ++k)
                map.insert(before[k], after[k]);
            record.randMap = map;
        }
        if (record.randMap) {
            const QMap<QString, QString> &map = *record.randMap;
            // Position by position over the shorter of options and entries; the map's entries
            // follow the bank's letter order, as the options do.
            const QList<QString> values = map.values();
            const qsizetype n = std::min<qsizetype>(values.size(), question.optionList.size());
            for (qsizetype k = 0; k < n; ++k)
                question.optionList[k].seq = values[k];
            std::stable_sort(question.optionList.begin(), question.optionList.end(),
                             [](const QuestionOptionData &a, const QuestionOptionData &b) {
                                 return a.seq.value_or(QString()) < b.seq.value_or(QString());
                             });
            for (QString &letter : right) {
                auto it = map.constFind(letter);
                if (it != map.cend() && !it.value().isEmpty())
                    letter = it.value();
            }
        }
    }
    std::sort(right.begin(), right.end());
    return right;
}

} // namespace OptionShuffle

// ---------------------------------------------------------------- construction

QuestionHandler::QuestionHandler(QObject *parent) : RunInProgress(parent) {}

QuestionHandler::~QuestionHandler()
{
    if (AppState::instance().currentHandler() == this)
        AppState::instance().setCurrentHandler(nullptr);
}

QCoro::Task<void> QuestionHandler::initQuestionList(QuestionDetailData detail, std::optional<EarlierAnswers> results)
{
    // 1-2: header, counters, flags.
    m_detail = std::move(detail);
    m_initialised = true;
    if (m_usedSec != 0) {
        m_usedSec = 0;
        emit usedSecChanged();
    }
    m_questions.clear();
    m_results.clear();
    if (m_detail.isZti)
        m_isExam = true;
    if (m_detail.isTemp.value_or(false))
        setIsRecite(true);
    m_openedDate = RunEnvironment::instance().todayText();
    const bool shuffle = m_detail.randOption.value_or(false);
    const EarlierAnswers none;
    const EarlierAnswers &earlier = results ? *results : none;

    // 3: the parallel lists.
    int position = 0;
    for (const QuestionGroupData &group : m_detail.groups) {
        for (QuestionListData question : group.questionList) {
            question.type = group.qtype;
            QuestionResultData record;
            const qint64 qid = question.id.value_or(0);
            auto found = question.id ? earlier.constFind(qid) : earlier.cend();
            if (found != earlier.cend()) {
                question.hasResult = true;
                record = found.value();
                record.dataId = question.dataId;
            } else {
                question.hasResult = false;
                record = QuestionResultData(qid, group.qtype);
                record.dataId = question.dataId;
                record.chapterId = question.chapterId;
                record.checked = QStringList();
            }
            QList<QuestionResultData> children;
            for (qsizetype k = 0; k < question.subList.size(); ++k) {
                QuestionListData &child = question.subList[k];
                QuestionResultData childRecord;
                auto childFound = child.dataId ? earlier.constFind(*child.dataId) : earlier.cend();
                if (childFound != earlier.cend()) {
                    childRecord = childFound.value();
                } else {
                    childRecord = QuestionResultData(child.id.value_or(0), child.typeOr(0));
                    childRecord.dataId = child.dataId;
                    childRecord.checked = QStringList();
                }
                child.index = int(k);
                childRecord.score = child.typeOr(0) == QuestionType::QuestionAnswer ? std::nullopt
                                                                                    : std::optional<double>(child.score);
                childRecord.rightList = OptionShuffle::apply(child, childRecord, shuffle);
                children.append(std::move(childRecord));
            }
            if (!question.subList.isEmpty()) {
                record.subList = std::move(children);
                // A case question stands as its answered children do; a restored one whose
                // children came without answers keeps its own result.
                if (RunScoring::caseResult(record) || found == earlier.cend())
                    record.result = RunScoring::caseResult(record);
            }
            record.rightList = OptionShuffle::apply(question, record, shuffle);
            question.index = position++;
            record.score = group.qtype == QuestionType::QuestionAnswer ? std::nullopt
                                                                       : std::optional<double>(question.score);
            m_questions.append(std::move(question));
            m_results.append(std::move(record));
        }
    }

    // 4: unanswered first, each record moving with its question.
    if (m_detail.sortType == 2) {
        QList<qsizetype> order(m_questions.size());
        for (qsizetype i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_partition(order.begin(), order.end(), [&](qsizetype i) { return !m_questions[i].hasResult; });
        QList<QuestionListData> questions;
        QList<QuestionResultData> records;
        questions.reserve(order.size());
        records.reserve(order.size());
        for (qsizetype i : order) {
            questions.append(std::move(m_questions[i]));
            records.append(std::move(m_results[i]));
        }
        m_questions = std::move(questions);
        m_results = std::move(records);
        for (qsizetype i = 0; i < m_questions.size(); ++i)
            m_questions[i].index = int(i);
    }
    emit headerChanged();
    emit listsChanged();
    emit answersChanged();

    // 5-6: registration and the category.
    AppState::instance().setCurrentHandler(this);
    const std::optional<CategoryListData> category = AppState::instance().getCategoryById(m_detail.categoryId);

    // 7: the paper record of a saved practice run, once per uuid.
    if (!m_detail.isSave || m_detail.isTemp.value_or(false) || m_detail.isZti)
        co_return;
    QPointer<QuestionHandler> self(this);
    try {
        const QString uuid = m_detail.id.value_or(QString());
        const std::optional<Paper> existing = co_await PaperDatabase::getWithUuid(uuid);
        if (!self)
            co_return;
        if (existing)
            co_return;
        Json paper;
        paper["uuid"] = json::s(uuid);
        paper["name"] = optText(m_detail.name);
        paper["type"] = m_detail.type;
        paper["question_ids"] = json::s(RunScoring::questionIdText(m_questions));
        paper["level"] = optNum(m_detail.level);
        paper["last_score"] = 0;
        paper["score"] = optNum(m_detail.score);
        paper["total"] = optNum(m_detail.total);
        paper["success"] = 0;
        paper["error"] = 0;
        paper["used_sec"] = 0;
        paper["last_index"] = 0;
        paper["paper_name"] = optText(m_detail.paperName);
        paper["paper_id"] = optNum(m_detail.paperId);
        paper["chapter_name"] = optText(m_detail.chapterName);
        paper["chapter_id"] = optNum(m_detail.chapterId);
        paper["category_name"] = category ? Json(json::s(category->name)) : Json(nullptr);
        paper["category_id"] = m_detail.categoryId;
        paper["project_name"] = optText(m_detail.projectName);
        paper["complete_at"] = json::s(m_openedDate);
        paper["project_id"] = optNum(m_detail.projectId);
        co_await PaperDatabase::insert(std::move(paper));
    } catch (...) {
        if (self)
            unregister();
        throw;
    }
}

bool QuestionHandler::enterQuestionPage(int initIndex)
{
    if (!m_initialised || m_entered || isEnded() || m_discarded || initIndex < 0 || initIndex >= m_questions.size())
        return false;
    m_entered = true;
    m_timer = new RunTicker(this);
    connect(m_timer, &RunTicker::tick, this, [this] {
        ++m_usedSec;
        emit usedSecChanged();
    });
    emit timerChanged();
    m_timer->start();
    setCurrentIndex(initIndex);
    Navigator::instance()->push(questionRoute, {{QStringLiteral("initIndex"), initIndex},
                                                {QStringLiteral("handler"), QVariant::fromValue<QObject *>(this)}});
    if (initIndex != 0)
        ToastManager::show(QStringLiteral("已自动为您跳转到第%1题").arg(initIndex + 1));
    watchReferences();
    return true;
}

void QuestionHandler::discard()
{
    if (m_discarded)
        return;
    m_discarded = true;
    if (m_timer)
        m_timer->cancel();
    unregister();
    deleteLater();
}

// ---------------------------------------------------------------- reading and answering

QuestionListData *QuestionHandler::questionAt(int index)
{
    return index >= 0 && index < m_questions.size() ? &m_questions[index] : nullptr;
}

QuestionResultData *QuestionHandler::resultAt(int index)
{
    return index >= 0 && index < m_results.size() ? &m_results[index] : nullptr;
}

QuestionResultData *QuestionHandler::childResultAt(int index, int childIndex)
{
    QuestionResultData *r = resultAt(index);
    if (!r || childIndex < 0 || childIndex >= r->subList.size())
        return nullptr;
    return &r->subList[childIndex];
}

void QuestionHandler::notifyAnswerChanged(int index)
{
    emit answerChanged(index);
    emit answersChanged();
}

int QuestionHandler::firstUnansweredIndex() const
{
    for (qsizetype i = 0; i < m_results.size(); ++i)
        if (RunScoring::isQuestion(m_results[i]) && !RunScoring::judgement(m_results[i]).has_value())
            return int(i);
    return -1;
}

void QuestionHandler::setIsRecite(bool on)
{
    if (m_isRecite == on)
        return;
    m_isRecite = on;
    emit isReciteChanged();
}

void QuestionHandler::setCurrentIndex(int index)
{
    if (m_currentIndex == index)
        return;
    m_currentIndex = index;
    emit currentIndexChanged();
}

bool QuestionHandler::isExamStyle() const { return isExamStyleRun(m_isExam, m_detail); }

int QuestionHandler::unansweredCount() const { return counts().unanswered; }

int QuestionHandler::answeredInRunCount() const { return counts().answeredInRun; }

std::optional<qint64> QuestionHandler::currentQuestionId() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_questions.size())
        return std::nullopt;
    return m_questions[m_currentIndex].id;
}

// ---------------------------------------------------------------- the end of the run

QuestionHandler::SubmitDialogTexts QuestionHandler::submitDialogTexts(const QuestionDetailData &detail, int unanswered)
{
    SubmitDialogTexts t;
    t.firstLine = QStringLiteral("您还有%1道题未作答").arg(unanswered);
    if (detail.isZti) {
        t.title = QStringLiteral("确认交卷");
        t.secondLine = QStringLiteral("是否确认交卷");
        t.submitText = QStringLiteral("立即交卷");
        t.continueText = QStringLiteral("继续答题");
    } else {
        const QString noun = detail.type == PracticeType::LevelTest ? QStringLiteral("测验") : QStringLiteral("练习");
        t.title = QStringLiteral("提交") + noun;
        t.secondLine = QStringLiteral("是否提交") + noun;
        t.submitText = QStringLiteral("提交") + noun;
        t.continueText = QStringLiteral("继续") + noun;
    }
    return t;
}

QString QuestionHandler::submitDialogComponent() { return submitComponent(); }

QCoro::Task<void> QuestionHandler::handleSubmit(std::optional<QString> route)
{
    return handleSubmit(std::move(route), {});
}

QCoro::Task<void> QuestionHandler::handleSubmit(std::optional<QString> route, std::function<void()> setState)
{
    if (isEnded() || !m_initialised)
        co_return;
    const int unanswered = unansweredCount();
    const int answered = answeredInRunCount();
    const int type = m_detail.type;
    if (unanswered == 0) {
        if ((type != PracticeType::AnswerAnalysis && answered > 0) || type == PracticeType::LevelTest) {
            startDetached(endExam(), "Scoring the run");
            showResultPage();
        } else {
            handleback(route);
        }
        co_return;
    }
    if (type == PracticeType::AnswerAnalysis) {
        handleback(route);
        co_return;
    }
    if (OverlayManager::instance()->isOpen(submitDialogTag))
        co_return;
    startDetached(runSubmitDialog(std::move(route), std::move(setState)), "The hand-in dialog");
}

QCoro::Task<void> QuestionHandler::runSubmitDialog(std::optional<QString> route, std::function<void()> setState)
{
    QPointer<QuestionHandler> self(this);
    BusyGuard busy(this, m_busy, [self] { QuestionHandler::releaseLater(self); });
    const SubmitDialogTexts t = submitDialogTexts(m_detail, unansweredCount());
    DialogOptions options;
    options.keepSingle = true;
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    const QVariantMap props{{QStringLiteral("title"), t.title},
                            {QStringLiteral("firstLine"), t.firstLine},
                            {QStringLiteral("secondLine"), t.secondLine},
                            {QStringLiteral("submitText"), t.submitText},
                            {QStringLiteral("continueText"), t.continueText}};
    // The dialog's task is made first and then awaited: GCC 12 destroys the temporaries of an
    // awaited call's arguments twice.
    auto dialog = OverlayManager::instance()->showDialog(submitDialogTag, submitDialogComponent(), props, options);
    const bool submit = co_await std::move(dialog);
    if (!self || isEnded())
        co_return; // the run ended meanwhile (time used up, or left)
    if (submit) {
        const int answered = answeredInRunCount();
        startDetached(endExam(), "Scoring the run");
        if (answered == 0)
            leave(route);
        else
            showResultPage();
        co_return;
    }
    const int first = firstUnansweredIndex();
    if (first >= 0)
        setCurrentIndex(first);
    ToastManager::show(QStringLiteral("已自动跳转至第一道未做题"));
    if (setState)
        setState();
}

void QuestionHandler::handleback(std::optional<QString> route)
{
    if (isEnded())
        return;
    m_end = EndState::Left;
    emit endedChanged();
    leave(route);
}

void QuestionHandler::leave(const std::optional<QString> &route)
{
    if (m_timer)
        m_timer->cancel();
    unregister();
    if (route && !route->isEmpty())
        Navigator::instance()->replace(*route);
    else
        Navigator::instance()->back();
}

void QuestionHandler::showResultPage()
{
    Navigator::instance()->replace(resultRoute, {{QStringLiteral("handler"), QVariant::fromValue<QObject *>(this)}});
}

void QuestionHandler::autoSubmit()
{
    if (m_autoSubmitted || isEnded())
        return;
    m_autoSubmitted = true;
    startDetached(endExam(), "Scoring the run");
    if (m_timer)
        m_timer->pause();
    // A hand-in dialog still open is answered by the time-out.
    OverlayManager::instance()->closeDialog(submitDialogTag, false);
    ConfirmDialogArgs args;
    args.title = QStringLiteral("确认交卷");
    args.message = QStringLiteral("考试视时间用尽\n系统默认为您提交试卷");
    args.messageAlignment = Qt::AlignHCenter;
    args.confirm = QStringLiteral("确定");
    QPointer<QuestionHandler> self(this);
    args.onConfirm = [self] {
        if (self)
            self->showResultPage();
    };
    startDetached(
        [](ConfirmDialogArgs a, QPointer<QuestionHandler> h) -> QCoro::Task<void> {
            if (!h)
                co_return;
            BusyGuard busy(h, h->m_busy, [h] { QuestionHandler::releaseLater(h); });
            auto dialog = BasicDialog::showConfirmDialog(std::move(a));
            co_await std::move(dialog);
        }(std::move(args), self),
        "The time-out dialog");
}

QCoro::Task<void> QuestionHandler::endExam()
{
    if (isEnded() || !m_initialised)
        co_return;
    m_end = EndState::Scored;
    if (m_timer)
        m_timer->cancel();
    m_outcome = RunScoring::score(m_questions, m_results, m_detail);
    m_detail.lastScore = m_outcome.score;
    emit endedChanged();

    QPointer<QuestionHandler> self(this);
    BusyGuard busy(this, m_busy, [self] { QuestionHandler::releaseLater(self); });
    try {
        co_await writeOutcome(m_outcome);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Storing the run's outcome failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Storing the run's outcome failed";
    }
    if (self)
        unregister();
}

QCoro::Task<void> QuestionHandler::writeOutcome(RunScore outcome)
{
    const QString uuid = m_detail.id.value_or(QString());
    const QString ids = RunScoring::questionIdText(m_questions);
    const int answered = outcome.answered();
    const bool complete = answered >= RunScoring::questionIdCount(m_questions);
    const int type = m_detail.type;
    const bool keepsEmptyRecord = type == PracticeType::Daily || type == PracticeType::TopError
                                  || type == PracticeType::Quality;

    if (answered == 0 && m_detail.id && !keepsEmptyRecord) {
        co_await PaperDatabase::deleteWithUuid(uuid);
        co_return;
    }
    const bool saved = m_detail.isSave && !m_detail.isTemp.value_or(false);
    if (saved && m_detail.isZti) {
        // An exam run has no record yet: it is written whole, so that its paper and type find it.
        const std::optional<CategoryListData> category = AppState::instance().getCategoryById(m_detail.categoryId);
        Json paper;
        paper["uuid"] = json::s(uuid);
        paper["name"] = optText(m_detail.name);
        paper["type"] = type;
        paper["question_ids"] = json::s(ids);
        paper["level"] = optNum(m_detail.level);
        paper["last_score"] = outcome.score;
        paper["score"] = optNum(m_detail.score);
        paper["total"] = optNum(m_detail.total);
        paper["success"] = outcome.success;
        paper["error"] = outcome.error;
        paper["used_sec"] = m_usedSec;
        paper["paper_name"] = optText(m_detail.paperName);
        paper["paper_id"] = optNum(m_detail.paperId);
        paper["chapter_name"] = optText(m_detail.chapterName);
        paper["chapter_id"] = optNum(m_detail.chapterId);
        paper["category_name"] = category ? Json(json::s(category->name)) : Json(nullptr);
        paper["category_id"] = m_detail.categoryId;
        paper["complete_at"] = json::s(m_openedDate);
        co_await PaperDatabase::insert(std::move(paper));
    } else if (saved) {
        Json changes;
        changes["last_score"] = outcome.score;
        changes["score"] = optNum(m_detail.score);
        changes["total"] = optNum(m_detail.total);
        changes["used_sec"] = m_usedSec;
        changes["question_ids"] = json::s(ids);
        changes["success"] = outcome.success;
        changes["error"] = outcome.error;
        co_await PaperDatabase::updateWithId(uuid, std::move(changes));
    }

    if (type == PracticeType::Daily && m_detail.isSave && complete) {
        Preferences &prefs = Preferences::shared();
        const QString category = QString::number(m_detail.categoryId);
        // right / answered > 0.8, in integers.
        if (qint64(outcome.success) * 5 > qint64(answered) * 4) {
            const QString key = QStringLiteral("daily_task_list_") + category;
            if (const std::optional<QStringList> stored = prefs.getStringList(key)) {
                QStringList kept;
                for (const QString &text : *stored) {
                    const std::optional<Json> map = json::parse(text);
                    try {
                        if (map) {
                            const DailyTaskData task = DailyTaskData::fromJson(*map);
                            if (m_detail.chapterId && task.chapterId == *m_detail.chapterId)
                                continue;
                            kept << json::dumpText(task.toMap());
                            continue;
                        }
                    } catch (const std::exception &) {
                    }
                    kept << text; // not a task this version reads: kept as it is
                }
                prefs.setStringList(key, kept);
            }
        }
        prefs.remove(QStringLiteral("daily_") + category);
    }
}

void QuestionHandler::unregister()
{
    if (AppState::instance().currentHandler() == this)
        AppState::instance().setCurrentHandler(nullptr);
}

// ---------------------------------------------------------------- lifetime

void QuestionHandler::watchReferences()
{
    auto later = [this] { releaseLater(this); };
    connect(Navigator::instance(), &Navigator::currentRouteChanged, this, later);
    connect(&AppState::instance(), &AppState::currentHandlerChanged, this, later);
}

void QuestionHandler::releaseLater(QuestionHandler *handler)
{
    if (handler)
        QMetaObject::invokeMethod(handler, "releaseIfUnreferenced", Qt::QueuedConnection);
}

bool QuestionHandler::referencedByPages() const
{
    Navigator *nav = Navigator::instance();
    for (int i = 0; i < nav->depth(); ++i)
        if (nav->argumentsAt(i).value(QStringLiteral("handler")).value<QObject *>() == this)
            return true;
    return false;
}

void QuestionHandler::releaseIfUnreferenced()
{
    if (!m_entered || m_busy > 0 || m_discarded)
        return;
    if (AppState::instance().currentHandler() == this || referencedByPages())
        return;
    m_discarded = true;
    deleteLater();
}

// ---------------------------------------------------------------- QML entry points

void QuestionHandler::requestSubmit(const QString &route)
{
    startDetached(handleSubmit(route.isEmpty() ? std::nullopt : std::optional<QString>(route)), "The hand-in");
}

void QuestionHandler::requestBack(const QString &route)
{
    handleback(route.isEmpty() ? std::nullopt : std::optional<QString>(route));
}

void QuestionHandler::pauseTimer()
{
    if (m_timer)
        m_timer->pause();
}

void QuestionHandler::resumeTimer()
{
    if (m_timer && !isEnded())
        m_timer->start();
}
