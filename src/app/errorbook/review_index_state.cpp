/*
 * Carries what the review pages share: it reads a category's entries by chapter or by past paper,
 * shows them as rows and turns a tapped row into a practice run. fetchList fills the list of the
 * current mode through readTree or readPapers, which a subclass supplies. A tap leads from the row
 * to its question ids (idsOfPaper or idsOfChapters), then through practiseIds to the starter,
 * whose builder calls buildRun. The page can close while a coroutine waits, so self is tested
 * after a wait before members are touched.
 */
#include "app/errorbook/review_index_state.h"

#include "app/catalogue/view_state_store.h"
#include "core/nav/navigator.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"
#include "practice/run/question_handler.h"
#include "core/util/unawaited.h"
#include "core/nav/route_names.h"

#include <QPointer>

namespace {
const QString kFailureToast = QStringLiteral("试题载入失败，请联系客服处理");

// The page route comes with the context (ReviewIndexState::follow).
ChapterRowsModel::Config rowConfig(const QString &scope)
{
    ChapterRowsModel::Config c;
    c.showProgress = false;
    c.tinted = false;
    c.topLevel = true;
    c.scope = scope;
    return c;
}

// Top-level rows in bold with their (already filtered) children as leaves: a child's count and
// practice cover every chapter below it.
QList<ChapterRow> toRows(const QList<ChapterData> &chapters)
{
    QList<ChapterRow> rows;
    for (const ChapterData &root : chapters) {
        ChapterRow row;
        // An entry without an id gets row id 0; practising is unaffected, since it goes by the
        // row's position and not by this id.
        row.chapterId = root.id.value_or(0);
        row.name = root.name.value_or(QString());
        row.count = root.questionCount;
        for (const ChapterData &child : root.children) {
            ChapterRow c;
            c.chapterId = child.id.value_or(0);
            c.name = child.name.value_or(QString());
            c.count = child.questionCount;
            row.children.append(std::move(c));
        }
        rows.append(std::move(row));
    }
    return rows;
}
} // namespace

void ReviewPaperModel::setGroups(QList<ReviewPaperGroup> groups, bool keepPlace)
{
    if (keepPlace) {
        replaceRows(m_groups, std::move(groups));
        return;
    }
    // A reset makes attached views drop their state and start afresh, which suits the list of
    // another category.
    beginResetModel();
    m_groups = std::move(groups);
    endResetModel();
}

int ReviewPaperModel::rowCount(const QModelIndex &parent) const
{
    // This is a flat list, so a valid parent, itself a row, has no children.
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant ReviewPaperModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    const ReviewPaperGroup &g = m_groups[index.row()];
    switch (role) {
    case IdRole:
        return g.id;
    case NameRole:
        return g.name;
    case TotalRole:
        return g.total;
    }
    return {};
}

QHash<int, QByteArray> ReviewPaperModel::roleNames() const
{
    return {{IdRole, "paperId"}, {NameRole, "name"}, {TotalRole, "total"}};
}

// The review source gets a function instead of the runs themselves: the context is looked up when
// the function is called, so this object can be made before its context is known.
ReviewIndexState::ReviewIndexState(QString word, QString scope, std::shared_ptr<const AppContext> context,
                                   QObject *parent)
    : CatalogueContentState(parent),
      m_services(std::make_shared<StoreReviewSource>([this] { return *m_context.get(this).runs; })),
      m_context(std::move(context)),
      m_word(std::move(word)), m_chapterRows(rowConfig(scope), nullptr)
{
    connect(&m_chapterRows, &ChapterRowsModel::practiseRequested, this,
            [this](QList<int> path, qint64) { Unawaited::start(practiseChapter(path), QStringLiteral("Review practice"), kFailureToast); });
    whenContextKnown([this](const AppContext &c) { follow(c); });
}

void ReviewIndexState::classBegin()
{
    m_context.begin(this);
}

void ReviewIndexState::follow(const AppContext &context)
{
    m_chapterRows.setRoute(pageRoute(*context.navigator));
    m_chapterRows.setViewStateStore(&*context.viewStates);
}

QString ReviewIndexState::pageRoute(const Navigator &navigator)
{
    // The views are made while their page is shown: the page's own route, either of the two.
    const QString shown = navigator.currentRoute();
    // A route other than that of the favourites counts as the error book's.
    return shown == RouteNames::collect ? shown : QString(RouteNames::errorBook);
}

bool ReviewIndexState::listEmpty() const
{
    return m_byPaper ? m_paperRows.groups().isEmpty() : m_chapters.isEmpty();
}

QString ReviewIndexState::emptyText() const
{
    // With the word 收藏 in paper mode this gives 当前科目暂无收藏，赶紧去考试吧～.
    return QStringLiteral("当前科目暂无%1，赶紧去%2吧～").arg(m_word, m_byPaper ? QStringLiteral("考试") : QStringLiteral("练习"));
}

QString ReviewIndexState::emptyButtonText() const
{
    return m_byPaper ? QStringLiteral("去考试") : QStringLiteral("去练习");
}

QString ReviewIndexState::noneToast() const
{
    return QStringLiteral("暂无更多%1").arg(m_word);
}

void ReviewIndexState::showByPaper(bool byPaper)
{
    Unawaited::start(showByPaperTask(byPaper), QStringLiteral("Review list"), kFailureToast);
}

QCoro::Task<void> ReviewIndexState::showByPaperTask(bool byPaper)
{
    // Choosing the mode already shown skips the signals but still reads the list again.
    if (m_byPaper != byPaper) {
        m_byPaper = byPaper;
        emit byPaperChanged();
        // Whether the list is empty depends on the mode, so the switch alone can change the answer
        // before anything is read.
        emit listChanged();
    }
    // The list of the other mode is a read of its own: its failure is shown like a failed
    // load, with the same way to load again.
    QPointer<ReviewIndexState> self(this);
    setFailed(false);
    try {
        co_await fetchList();
    } catch (const std::exception &e) {
        if (self)
            failLoad(loadGeneration(), QStringLiteral("review list"), e);
    }
}

QCoro::Task<void> ReviewIndexState::fetchList()
{
    // Each read takes a new number, and only the latest may store its result: after a quick switch
    // from papers (4) to chapters (5), the papers' answer finds 5 and is dropped.
    const int ticket = ++m_listTicket;
    QPointer<ReviewIndexState> self(this);
    const qint64 categoryId = this->categoryId();
    if (m_byPaper) {
        auto papers = co_await readPapers(categoryId);
        if (!self || ticket != m_listTicket || !m_byPaper)
            co_return; // a newer load (mode switch, reload) answers instead
        // The place is kept only when the same category is read again: 12 after 12 keeps it, 15
        // after 12 resets. The comparison must come before the next line overwrites the stored
        // category.
        m_paperRows.setGroups(std::move(papers), m_paperListCategory == categoryId);
        m_paperListCategory = categoryId;
    } else {
        auto tree = co_await readTree(categoryId);
        if (!self || ticket != m_listTicket || m_byPaper)
            co_return;
        // The rows are built from m_chapters in the same order, since practiseChapter uses a row's
        // path as indexes into m_chapters; the two must change together.
        m_chapters = ReviewLists::keepCounted(tree);
        m_chapterRows.setRows(toRows(m_chapters));
    }
    emit listChanged();
}

void ReviewIndexState::openEmptyTarget()
{
    context().navigator->push(m_byPaper ? RouteNames::zti : RouteNames::chapter);
}

void ReviewIndexState::practisePaper(int row)
{
    Unawaited::start(practisePaperTask(row), QStringLiteral("Review practice"), kFailureToast);
}

QCoro::Task<RunStarter::Outcome> ReviewIndexState::practisePaperTask(int row)
{
    if (row < 0 || row >= m_paperRows.groups().size())
        co_return RunStarter::Outcome::Empty;
    if (starter().busy())
        co_return RunStarter::Outcome::Busy;
    QPointer<ReviewIndexState> self(this);
    // Taken before the wait, because a reload during it can replace the rows and put another paper
    // at this position.
    const qint64 paperId = m_paperRows.groups()[row].id;
    QList<qint64> ids;
    {
        LoadingGuard overlay;
        ids = co_await idsOfPaper(categoryId(), paperId);
    }
    if (!self)
        co_return RunStarter::Outcome::Dropped;
    co_return co_await practiseIds(ids, kFailureToast);
}

QCoro::Task<RunStarter::Outcome> ReviewIndexState::practiseChapter(QList<int> path)
{
    // The path holds positions: [2] is the third top-level chapter, [2, 0] its first child. Deeper
    // positions are not looked at, as the rows have two levels.
    if (path.isEmpty() || path[0] < 0 || path[0] >= m_chapters.size())
        co_return RunStarter::Outcome::Empty;
    // A copy, since m_chapters may be replaced while the ids are read.
    ChapterData chapter = m_chapters[path[0]];
    if (path.size() > 1) {
        if (path[1] < 0 || path[1] >= chapter.children.size())
            co_return RunStarter::Outcome::Empty;
        chapter = chapter.children[path[1]];
    }
    if (starter().busy())
        co_return RunStarter::Outcome::Busy;
    QPointer<ReviewIndexState> self(this);
    QList<qint64> ids;
    {
        LoadingGuard overlay;
        ids = co_await idsOfChapters(categoryId(), chapter.chapterIds);
    }
    if (!self)
        co_return RunStarter::Outcome::Dropped;
    co_return co_await practiseIds(ids, kFailureToast);
}

QCoro::Task<RunStarter::Outcome> ReviewIndexState::practiseIds(QList<qint64> ids, QString failureToast)
{
    // Having nothing to practise ends here with a toast of its own, and the starter is not called.
    if (ids.isEmpty()) {
        ToastManager::show(noneToast());
        co_return RunStarter::Outcome::Empty;
    }
    QPointer<ReviewIndexState> self(this);
    const qint64 categoryId = this->categoryId();
    RunStartOptions options;
    options.emptyToast = failureToast; // entries whose questions the bank no longer holds
    // Named, not a temporary of the awaiting expression: GCC 12 destroys a lambda temporary
    // that is an argument of an awaited call twice.
    RunStarter::HandlerBuilder build = [self, ids, categoryId]() -> QCoro::Task<QuestionHandler *> {
        // The page may have closed by the time the builder is called; it then returns a null
        // handler instead of calling buildRun on a deleted object.
        if (!self)
            co_return nullptr;
        co_return co_await self->buildRun(ids, categoryId);
    };
    auto started = starter().startHandler(std::move(build), std::move(options));
    co_return co_await std::move(started);
}
