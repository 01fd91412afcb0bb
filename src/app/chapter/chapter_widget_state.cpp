/*
 * Drives the chapter page: loads the chapter tree of a category, shows it as rows and then looks
 * up the latest run for the continue card. load() fills m_chapters and the row model from the same
 * tree, so a row path from a tap can be resolved by index in chapterAt(). Each load carries a
 * ticket, and after every wait its result is dropped when the ticket is no longer current. Row
 * taps and the continue card both end in handleChapterTap(), and a confirmed settings dialog
 * reloads the list.
 */
#include "app/chapter/chapter_widget_state.h"

#include "app/catalogue/view_state_store.h"
#include "app/chapter/chapter_setting_editor.h"
#include "core/util/clock.h"
#include "core/util/ratio.h"
#include "progress/util/date_helpers.h"
#include "core/util/unawaited.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>

namespace {
ChapterRowsModel::Config rowConfig()
{
    ChapterRowsModel::Config c;
    c.showProgress = true;
    c.tinted = true;
    c.topLevel = true;
    c.route = QString::fromLatin1(ChapterWidgetState::pageRoute);
    c.scope = QStringLiteral("chapters");
    return c;
}
} // namespace

ChapterWidgetState::ChapterWidgetState(QObject *parent)
    : ChapterWidgetState(nullptr, nullptr, {}, parent)
{
    // The runs are fetched from the context when the source asks for them, not here, where QML is
    // still constructing the object.
    m_services = std::make_shared<BuilderChapterPractice>([this] { return *m_context.get(this).runs; });
}

ChapterWidgetState::ChapterWidgetState(std::shared_ptr<ChapterPracticeSource> services, ViewStateStore *store,
                                       std::shared_ptr<const AppContext> context, QObject *parent)
    : CatalogueContentState(parent), m_context(std::move(context)), m_services(std::move(services)),
      m_rows(rowConfig(), store)
{
    // Without a given store the rows take the context's one as soon as the context is known; it
    // serves from the next setRows().
    if (!store)
        m_context.whenKnown(this, [this](const AppContext &c) { m_rows.setViewStateStore(&*c.viewStates); });
    setRoute(QString::fromLatin1(pageRoute));
    connect(&m_rows, &ChapterRowsModel::practiseRequested, this, [this](QList<int> path, qint64) {
        // A path that no longer fits the current tree gives no chapter, and the tap does nothing.
        if (auto c = chapterAt(path))
            Unawaited::start(handleChapterTap(*c), QStringLiteral("Chapter practice"), QStringLiteral("试题载入失败，请联系客服"));
    });
}

// Only a chapter whose parentId is 0 gets sub-rows; a missing parentId reads as -1 and counts as
// not top level.
ChapterRow ChapterListGenerate::build(const ChapterData &c)
{
    ChapterRow r;
    r.chapterId = c.id.value_or(0);
    r.name = c.name.value_or(QString());
    r.count = c.questionCount;
    r.done = c.com;
    r.correct = c.correct;
    // Two levels are shown: a sub-chapter's own sub-chapters are practised with it.
    if (c.parentId.value_or(-1) == 0)
        for (const ChapterData &child : c.children) {
            ChapterData leaf = child;
            // Emptying the copy's children ends the recursion here, whatever parentId the
            // sub-chapter carries.
            leaf.children.clear();
            r.children.append(build(leaf));
        }
    return r;
}

QList<ChapterRow> ChapterWidgetState::toRows(const QList<ChapterData> &chapters)
{
    QList<ChapterRow> out;
    for (const ChapterData &c : chapters)
        out.append(ChapterListGenerate::build(c));
    return out;
}

std::optional<ChapterData> ChapterWidgetState::chapterAt(const QList<int> &path) const
{
    if (path.isEmpty() || path[0] < 0 || path[0] >= m_chapters.size())
        return std::nullopt;
    // For [3, 1] this takes chapter 3 and, further down, its child 1; indexes beyond the second
    // are not looked at.
    const ChapterData &top = m_chapters[path[0]];
    if (path.size() == 1)
        return top;
    if (path[1] < 0 || path[1] >= top.children.size())
        return std::nullopt;
    return top.children[path[1]];
}

QCoro::Task<void> ChapterWidgetState::load(qint64 categoryId, int ticket)
{
    QPointer<ChapterWidgetState> self(this);
    QList<ChapterData> tree;
    if (m_services)
        tree = co_await m_services->loadTree(categoryId);
    // The page may have been destroyed or a newer load begun during the wait, so self is tested
    // before any member is touched.
    if (!self || !isCurrent(ticket))
        co_return;
    m_chapters = tree;
    // m_chapters is replaced first and the rows are built from it, which keeps row numbers and
    // tree indexes equal.
    m_rows.setRows(toRows(m_chapters));
    finishLoad(ticket);
    // The card follows without being awaited.
    Unawaited::start(loadContinue(categoryId, ticket), QStringLiteral("Continue card"), QStringLiteral("试题载入失败，请联系客服"));
}

QCoro::Task<void> ChapterWidgetState::loadContinue(qint64 categoryId, int ticket)
{
    QPointer<ChapterWidgetState> self(this);
    std::optional<Paper> run;
    if (m_services) {
        // Stamps have whole seconds: a run opened in this very second counts as "before now".
        const QDateTime now = Clock::orSystem(m_context.get(this).clock).now();
        // At 10:00:05 the limit is 10:00:06, so a run stamped 10:00:05 still lies before it.
        auto task = m_services->latestRun(now.addSecs(1), categoryId);
        run = co_await std::move(task);
    }
    if (!self || !isCurrent(ticket))
        co_return;
    std::optional<ChapterData> found;
    std::optional<QString> time;
    if (run && run->chapterId) {
        if (run->createdAt)
            time = RelativeDateUtil::format(*run->createdAt);
        // The search runs on the tree load() has just stored, so this must not start before
        // m_chapters is set.
        found = ChapterPractice::findContinueChapter(m_chapters, *run->chapterId);
    }
    // A load that finds no unfinished chapter of the latest run takes an earlier card away.
    setPrev(found, found ? time : std::nullopt);
    emit continueLoaded();
}

void ChapterWidgetState::setPrev(std::optional<ChapterData> chapter, std::optional<QString> time)
{
    // Both values change before the one signal, so QML never reads a new chapter with an old time.
    m_prev = std::move(chapter);
    m_prevTime = std::move(time);
    emit continueChanged();
}

QString ChapterWidgetState::continueName() const
{
    return m_prev ? m_prev->name.value_or(QString()) : QString();
}

QString ChapterWidgetState::continueLine() const
{
    if (!m_prev)
        return {};
    return m_prevTime.value_or(QString()) + QStringLiteral(" | 共") + QString::number(m_prev->questionCount)
           + QStringLiteral("道题 | 做对") + QString::number(m_prev->correct) + QStringLiteral("道题");
}

int ChapterWidgetState::continuePercent() const
{
    return m_prev ? int(Ratio::percent(m_prev->com, m_prev->questionCount)) : 0;
}

double ChapterWidgetState::continueFill() const
{
    // A chapter without questions would divide by zero, so its bar stays empty.
    if (!m_prev || m_prev->questionCount <= 0)
        return 0;
    // 5 of 20 gives 0.25; 12 answers for 10 questions would give 1.2 and are held at 1.0.
    return std::clamp(double(m_prev->com) / m_prev->questionCount, 0.0, 1.0);
}

void ChapterWidgetState::continueLast()
{
    if (m_prev)
        Unawaited::start(handleChapterTap(*m_prev), QStringLiteral("Chapter practice"), QStringLiteral("试题载入失败，请联系客服"));
}

void ChapterWidgetState::closeContinue()
{
    // Only the card in memory is cleared, so a later load can show it again.
    setPrev(std::nullopt, std::nullopt);
}

void ChapterWidgetState::classBegin()
{
    // The context is reached through the QML engine, which an object made by QML can ask for from
    // this point on.
    m_context.begin(this);
}

void ChapterWidgetState::openSettings()
{
    Unawaited::start(openSettingsTask(), QStringLiteral("Chapter settings"), QStringLiteral("试题载入失败，请联系客服"));
}

QCoro::Task<void> ChapterWidgetState::openSettingsTask()
{
    QPointer<ChapterWidgetState> self(this);
    auto shown = ChapterSettingEditor::showChapterSettingDialog(m_context.get(this));
    const std::optional<bool> result = co_await std::move(shown);
    // Neither a cancelled dialog (false) nor a missing category (no value) reloads; the optional
    // is tested before its value.
    if (self && result && *result)
        self->reload();
}

QCoro::Task<RunStarter::Outcome> ChapterWidgetState::handleChapterTap(ChapterData chapter)
{
    // The chapter is taken by value, so the task keeps its own copy when a reload replaces the
    // tree or the card.
    auto task = ChapterPractice::handleChapterTap(starter(), std::move(chapter), m_services);
    co_return co_await std::move(task);
}
