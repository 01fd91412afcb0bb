/*
 * Loads, shows and changes the statistics and comments of the question on screen. The question
 * objects of the run own the data; the list model holds a display copy that refresh() builds anew
 * from them. Each task is given a Target before it first waits and resolves it to a question again
 * after waiting, because the run, the question or this object may be gone by then. m_busy admits
 * one posting or deletion at a time, while the flags on the question itself keep its detail
 * request to one.
 */
#include "app/question/question_discussion.h"

#include "app/kit/avatar_image_provider.h"
#include "app/question/question_item_state.h"
#include "app/startup/app_seams.h"
#include "core/net/webapi.h"
#include "core/ui/toast_manager.h"
#include "practice/run/question_handler.h"
#include "progress/util/date_helpers.h"
#include "progress/wiring/progress_context.h"
#include "core/util/unawaited.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace {

QList<CommentListData> commentsOf(const QuestionListData &q)
{
    // The question carries its comments in a QVariant, which holds no such list until a load has
    // ended; that reads as an empty list.
    return q.commentList.canConvert<QList<CommentListData>>() ? q.commentList.value<QList<CommentListData>>()
                                                                : QList<CommentListData>();
}

// Keeps the count of running tasks while the discussion lives.
struct PendingTask
{
    QPointer<QuestionDiscussion> owner;
    int *counter;
    PendingTask(QuestionDiscussion *d, int *c) : owner(d), counter(c) { ++*counter; }
    ~PendingTask()
    {
        // The counter is a member of the owner, and a coroutine can outlive the owner, so the
        // pointer may be followed only while the owner exists. As a local of the coroutine, this
        // object counts down on every way out, early returns and exceptions included.
        if (owner)
            --*counter;
    }
};

// Up to this many comments are read where the reply arrives; a longer list is read on a worker,
// so that a reply of thousands of comments does not hold up the interface.
constexpr std::size_t inlineComments = 200;

// The shared pointer is taken by value, so that the coroutine and the worker's lambda each keep
// the JSON alive while it is read. It points to const data, which the caller may go on reading
// too.
QCoro::Task<QList<CommentListData>> readComments(std::shared_ptr<const Json> data)
{
    const Json *list = data->is_object() ? json::find(*data, "commentList") : nullptr;
    // A list of 200 is still read here, one of 201 goes to the worker. A missing list or one that
    // is no array stays here as well, since there is nothing to read.
    if (!list || !list->is_array() || list->size() <= inlineComments)
        co_return QuestionDetail::comments(*data);
    QFuture<QList<CommentListData>> read = QtConcurrent::run([data] { return QuestionDetail::comments(*data); });
    co_return co_await read;
}

} // namespace

// ---- comment rows ----

int CommentListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows.size(); }

QVariant CommentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case NicknameRole: return r.nickname;
    case AvatarRole: return r.avatar;
    case MessageRole: {
        const QString &cut = m_cut.at(index.row());
        return cut.isEmpty() || m_expanded.contains(r.id) ? r.message : cut;
    }
    case CutRole: return !m_cut.at(index.row()).isEmpty();
    case ExpandedRole: return m_expanded.contains(r.id);
    case TimeRole: return r.time;
    case ProvinceRole: return r.province;
    case OwnRole: return r.own;
    default: return {};
    }
}

QHash<int, QByteArray> CommentListModel::roleNames() const
{
    return {{IdRole, "commentId"}, {NicknameRole, "nickname"}, {AvatarRole, "avatar"}, {MessageRole, "message"},
            {TimeRole, "timeText"},  {ProvinceRole, "province"}, {OwnRole, "own"},
            {CutRole, "cut"},        {ExpandedRole, "expanded"}};
}

void CommentListModel::setRows(QList<Row> rows)
{
    // A reset makes the view build its rows again, so an unchanged list is kept out of it.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    m_cut.clear();
    m_cut.reserve(m_rows.size());
    // Only ids that are still in the list stay expanded; the state of a deleted comment goes with
    // it.
    QSet<qint64> still;
    for (const Row &r : std::as_const(m_rows)) {
        const QString cut = cutMessage(r.message);
        // One entry per row, short messages included, because data() and toggleExpanded() use the
        // row number as the index here.
        m_cut.append(cut == r.message ? QString() : cut);
        if (m_expanded.contains(r.id))
            still.insert(r.id);
    }
    m_expanded = std::move(still);
    endResetModel();
}

QString CommentListModel::cutMessage(const QString &message)
{
    qsizetype end = std::min<qsizetype>(message.size(), cutChars);
    int lines = 0;
    // Line breaks count only within the first 300 characters. The cut falls on the eighth break,
    // so eight lines stay and that break goes with the rest.
    for (qsizetype i = 0; i < end; ++i)
        if (message.at(i) == QLatin1Char('\n') && ++lines == cutLines) {
            end = i;
            break;
        }
    // A message of exactly 300 characters with fewer than eight breaks comes back whole, which
    // setRows() takes as a sign that there is nothing to expand.
    if (end >= message.size())
        return message;
    // Never between the two halves of a character outside the basic plane.
    if (end > 0 && message.at(end - 1).isHighSurrogate())
        --end;
    return message.left(end) + QStringLiteral("…");
}

void CommentListModel::toggleExpanded(int row)
{
    if (row < 0 || row >= m_rows.size() || m_cut.at(row).isEmpty())
        return;
    const qint64 id = m_rows.at(row).id;
    // remove() tells whether the id was there, so this one call both tests for the expanded state
    // and ends it.
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    const QModelIndex i = index(row);
    // CutRole is not named, because whether a message has a cut form does not change with
    // expanding.
    emit dataChanged(i, i, {MessageRole, ExpandedRole});
}

QuestionDiscussion::QuestionDiscussion(QuestionItemState *item)
    : QObject(item), m_item(item)
{
}

std::shared_ptr<DiscussionService> QuestionDiscussion::service() const { return m_item->context().discussion; }

// ---- the question shown ----

QuestionDiscussion::Target QuestionDiscussion::shownTarget() const
{
    // A target names the question by run, position and id instead of by pointer, so it can be kept
    // across a wait and checked afterwards. A question without an id is noted as 0.
    Target t;
    t.run = m_item->handler();
    t.index = m_item->currentRunIndex();
    t.sub = m_item->currSubIndex();
    if (const QuestionListData *q = m_item->currQuestion())
        t.dataId = q->dataId.value_or(0);
    return t;
}

// Gives null when the run is gone or has ended, when an index is out of range or when another
// question stands at the place. The result points into the run's list: use it until the next
// co_await, then resolve again.
QuestionListData *QuestionDiscussion::resolve(const Target &t)
{
    if (!t.run || t.run->isEnded() || t.index < 0 || t.index >= t.run->questionList().size())
        return nullptr;
    QuestionListData *q = &t.run->questionList()[t.index];
    if (t.sub) {
        if (*t.sub < 0 || *t.sub >= q->subList.size())
            return nullptr;
        q = &q->subList[*t.sub];
    }
    // The same question (a run's list does not change, but be sure).
    if (q->dataId.value_or(0) != t.dataId)
        return nullptr;
    return q;
}

bool QuestionDiscussion::isShown(const Target &t) const
{
    // The user may have moved on during a wait; only when all four parts agree does the result
    // concern what is on screen.
    const Target now = shownTarget();
    return now.run == t.run && now.index == t.index && now.sub == t.sub && now.dataId == t.dataId;
}

std::optional<StatisticData> QuestionDiscussion::shownStatistic() const
{
    const QuestionListData *q = m_item->currQuestion();
    // Until a load has stored its figures there is no value, and the text getters below fall back
    // to a zero StatisticData.
    if (!q || !q->statistic.canConvert<StatisticData>())
        return std::nullopt;
    return q->statistic.value<StatisticData>();
}

bool QuestionDiscussion::loading() const
{
    const QuestionListData *q = m_item->currQuestion();
    return q && q->detailLoading;
}

QString QuestionDiscussion::selfAnswers() const { return QuestionDetail::selfAnswersText(shownStatistic().value_or(StatisticData())); }
QString QuestionDiscussion::selfWrong() const { return QuestionDetail::selfWrongText(shownStatistic().value_or(StatisticData())); }
QString QuestionDiscussion::allAnswers() const { return QuestionDetail::allAnswersText(shownStatistic().value_or(StatisticData())); }
QString QuestionDiscussion::errorRate() const { return QuestionDetail::errorRateText(shownStatistic().value_or(StatisticData())); }

void QuestionDiscussion::setInput(const QString &text)
{
    if (m_input == text)
        return;
    m_input = text;
    emit inputChanged();
}

void QuestionDiscussion::refresh()
{
    QList<CommentListModel::Row> rows;
    const std::optional<qint64> me = service()->userId();
    // The clock is read once, so that all labels of a list are relative to the same moment.
    const QDateTime now = ProgressContext::current().clockOrSystem().now();
    if (const QuestionListData *q = m_item->currQuestion()) {
        // Thousands of comments share a few avatars: each address is checked once.
        QHash<QString, QString> avatars;
        for (const CommentListData &c : commentsOf(*q)) {
            CommentListModel::Row r;
            r.id = c.id;
            r.nickname = c.nickname;
            auto avatar = avatars.constFind(c.avatar);
            if (avatar == avatars.cend())
                avatar = avatars.insert(c.avatar, AvatarImageProvider::source(c.avatar));
            r.avatar = *avatar;
            r.message = c.message.value_or(QStringLiteral("--"));
            r.time = c.createdAt.isValid() ? RelativeDateUtil::format(c.createdAt, now) : QString();
            r.province = c.province;
            // Without a signed in user no row is marked as own, and deleteComment() then refuses
            // each of them.
            r.own = me && c.userId == *me;
            rows.append(r);
        }
    }
    m_comments.setRows(std::move(rows));
    // Sent even when the rows stayed equal, because the loading state, the busy flag or the
    // figures may have changed.
    emit changed();
}

// ---- from the view ----

void QuestionDiscussion::viewRebuilt(bool panelShown)
{
    // Loading comes first, since it marks the question before refresh() makes the view read the
    // state again.
    if (panelShown)
        loadQuestionDetailIfNeeded();
    refresh();
}

void QuestionDiscussion::questionChanged() { setInput(QString()); }

void QuestionDiscussion::answerJudged(bool right)
{
    QuestionListData *q = resolve(shownTarget());
    if (!q || !q->statistic.canConvert<StatisticData>())
        return;
    StatisticData s = q->statistic.value<StatisticData>();
    QuestionDetail::countAnswer(s, right);
    // The QVariant gave out a copy, so the raised counts have to be written back. No signal is
    // sent here; the view reads them after the next changed().
    q->statistic = QVariant::fromValue(s);
}

// ---- loading ----

void QuestionDiscussion::loadQuestionDetailIfNeeded()
{
    const Target target = shownTarget();
    QuestionListData *q = resolve(target);
    // A question with sub-questions is not loaded itself; the shown sub-question is what resolve()
    // returns then. detailLoaded is also set after a failure, so a failed request is not repeated
    // for the same question object.
    if (!q || !q->subList.isEmpty() || !q->dataId || q->detailLoading || q->detailLoaded)
        return;
    // Set before the task starts, so that a rebuild during the request does not send a second one.
    q->detailLoading = true;
    Unawaited::start(loadTask(target, q->id), QStringLiteral("Question detail"), QStringLiteral("网络异常，请重试"));
}

QCoro::Task<void> QuestionDiscussion::loadTask(Target target, std::optional<qint64> questionId)
{
    QPointer<QuestionDiscussion> self(this);
    PendingTask pending(this, &m_pending);
    // Fetched before the first wait, because service() needs this object and it may be gone later.
    // The shared pointer also keeps the service alive until the task ends.
    const std::shared_ptr<DiscussionService> services = service();
    auto finish = [&](bool failed) {
        if (self && self->isShown(target))
            self->refresh();
        Q_UNUSED(failed);
    };
    // Leaves the question loaded with no comments and zero figures. As a statistic is then
    // present, answers judged afterwards are still counted, from 0 upwards.
    auto fail = [&](QuestionListData *q) {
        q->detailLoading = false;
        q->detailLoaded = true;
        q->commentList = QVariant::fromValue(QList<CommentListData>());
        q->statistic = QVariant::fromValue(StatisticData());
        finish(true);
    };

    Reply reply;
    try {
        auto task = services->fetchDetail(target.dataId);
        reply = co_await std::move(task);
    } catch (const std::exception &e) {
        qDebug() << "question detail failed:" << e.what();
        // An exception is turned into a failed reply, so both kinds of failure take the same path
        // below.
        reply = Reply::failure(WebApi::clientFailureCode, QString());
    }
    std::shared_ptr<const Json> data;
    std::optional<QList<CommentListData>> comments;
    if (reply.ok() && !reply.data.is_null()) {
        // Shared because the comments may be read on a worker, and the statistic is taken from the
        // same data after that.
        data = std::make_shared<const Json>(std::move(reply.data));
        try {
            auto read = readComments(data);
            comments = co_await std::move(read);
        } catch (const std::exception &e) {
            qDebug() << "question detail unreadable:" << e.what();
        }
    }
    // A run that ended (or a view that went) takes nothing.
    QuestionListData *q = resolve(target);
    if (!q)
        co_return;
    // Cleared before refresh() runs, or the view would go on showing placeholders.
    q->detailLoading = false;
    q->detailLoaded = true;
    if (!comments) {
        fail(q);
        co_return;
    }
    try {
        q->commentList = QVariant::fromValue(std::move(*comments));
        // The comments are shown before the stored counts are awaited, so they do not depend on
        // how long that takes; until then the figures read as zero.
        finish(false);
        std::optional<AnswerCount> own;
        if (questionId) {
            auto task = services->ownCounts(*questionId);
            own = co_await std::move(task);
        }
        // Another wait lies between, so the earlier pointer must not be used any more.
        q = resolve(target);
        if (!q)
            co_return;
        const StatisticData s =
            own ? QuestionDetail::statistic(*data, own->com, own->total) : QuestionDetail::statistic(*data, {}, {});
        q->statistic = QVariant::fromValue(s);
        // The figures changed, the comments did not.
        if (self && self->isShown(target))
            emit self->changed();
    } catch (const std::exception &e) {
        qDebug() << "question detail unreadable:" << e.what();
        if ((q = resolve(target)))
            fail(q);
    }
}

// ---- comments ----

void QuestionDiscussion::submitComment()
{
    if (m_busy)
        return;
    const Target target = shownTarget();
    QuestionListData *q = resolve(target);
    if (!q || !q->dataId)
        return;
    if (m_input.isEmpty()) {
        ToastManager::show(QStringLiteral("请输入评论内容"));
        return;
    }
    // Raised before the task starts, so that a second tap is turned away by the check above. The
    // task gets its own copy of the text, and typing on does not change what is sent.
    m_busy = true;
    emit changed();
    Unawaited::start(submitTask(target, m_input), QStringLiteral("Comment"), QStringLiteral("网络异常，请重试"));
}

QCoro::Task<void> QuestionDiscussion::submitTask(Target target, QString text)
{
    QPointer<QuestionDiscussion> self(this);
    PendingTask pending(this, &m_pending);
    const std::shared_ptr<DiscussionService> services = service();
    std::optional<CommentListData> comment;
    try {
        auto task = services->submit(std::move(text), target.dataId);
        comment = co_await std::move(task);
    } catch (const std::exception &e) {
        qDebug() << "comment failed:" << e.what();
    }
    // The comment is stored even when another question is on screen by now, and is there when the
    // user comes back. A failed posting leaves the list as it was.
    if (QuestionListData *q = resolve(target); q && comment) {
        QList<CommentListData> list = commentsOf(*q);
        list.prepend(*comment);
        q->commentList = QVariant::fromValue(list);
    }
    // Without this object there are no members left to update; storing the comment above needed
    // none, as resolve() is static.
    if (!self)
        co_return;
    self->m_busy = false;
    self->refresh();
}

void QuestionDiscussion::deleteComment(qint64 commentId)
{
    if (m_busy)
        return;
    // Judged by the rows as last refreshed: an id that is not among them or belongs to another
    // user is ignored.
    const bool own = std::any_of(m_comments.rows().cbegin(), m_comments.rows().cend(),
                                 [&](const CommentListModel::Row &r) { return r.id == commentId && r.own; });
    const Target target = shownTarget();
    if (!own || !resolve(target))
        return;
    // Held while the confirmation is open as well, so a second one cannot be started beside it.
    m_busy = true;
    emit changed();
    Unawaited::start(deleteTask(target, commentId), QStringLiteral("Comment deletion"), QStringLiteral("网络异常，请重试"));
}

QCoro::Task<void> QuestionDiscussion::deleteTask(Target target, qint64 commentId)
{
    QPointer<QuestionDiscussion> self(this);
    PendingTask pending(this, &m_pending);
    const std::shared_ptr<DiscussionService> services = service();
    // Stays false when the user declines or a call throws. The end of the task is still reached
    // then, and clears the busy state.
    bool removed = false;
    try {
        auto confirm = services->confirmDelete();
        const bool confirmed = co_await std::move(confirm);
        if (confirmed) {
            auto task = services->remove(commentId);
            removed = co_await std::move(task);
        }
    } catch (const std::exception &e) {
        qDebug() << "comment deletion failed:" << e.what();
    }
    // The list is read only now, after the waits, so the removal applies to its current content
    // and not to an older copy.
    if (QuestionListData *q = resolve(target); q && removed) {
        QList<CommentListData> list = commentsOf(*q);
        list.removeIf([&](const CommentListData &c) { return c.id == commentId; });
        q->commentList = QVariant::fromValue(list);
    }
    if (!self)
        co_return;
    self->m_busy = false;
    self->refresh();
}
