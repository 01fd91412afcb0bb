/*
 * Keeps one shared set of user, exam, category and run values and signals their changes. Setters
 * that signal store the value first, so a directly connected slot already reads the new state.
 * Some skip an equal value, while the exam and list setters signal on every call.
 */
#include "core/models/app_state.h"

#include "core/seams/run_in_progress.h"

AppState &AppState::instance()
{
    static AppState *s = new AppState;
    return *s;
}

void AppState::setUserInfo(std::optional<UserInfoData> user)
{
    // Compared before the move, which leaves user unspecified.
    bool changed = user != m_user;
    m_user = std::move(user);
    if (changed)
        emit userInfoChanged();
}

void AppState::setBundleId(std::optional<QString> id)
{
    if (id == m_bundleId)
        return;
    m_bundleId = std::move(id);
    emit bundleIdChanged();
}

void AppState::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    emit isReadyChanged();
}

void AppState::setCurrExam(std::optional<ExamListData> exam)
{
    m_currExam = std::move(exam);
    emit currExamChanged();
}

void AppState::setCurrCategoryList(QList<CategoryListData> list)
{
    m_categories = std::move(list);
    emit currCategoryListChanged();
}

std::optional<CategoryListData> AppState::getCategoryById(qint64 id) const
{
    for (const auto &c : m_categories)
        if (c.id == id)
            return c;
    return std::nullopt;
}

void AppState::setCurrCategoryId(qint64 id)
{
    if (id == m_currCategoryId)
        return;
    m_currCategoryId = id;
    emit currCategoryIdChanged();
}

std::optional<qint64> AppState::resolveCategoryId() const
{
    // With categories 3 and 5, a current id of 5 gives 5, an id of 7 gives 3; an empty list gives
    // none.
    if (auto c = currCategory())
        return c->id;
    if (!m_categories.isEmpty())
        return m_categories.first().id;
    return std::nullopt;
}

void AppState::setExamLists(QList<ExamListData> current, QList<ExamListData> all, ExamGroups groups)
{
    m_currentList = std::move(current);
    m_allList = std::move(all);
    m_allGroups = std::move(groups);
    emit examListsChanged();
}

// The lists hold separate copies of an exam, so each copy is updated; no signal is emitted.
void AppState::setBelongTotals(qint64 examId, qint64 categoryId, std::map<int, qint64> totals)
{
    auto apply = [&](QList<ExamListData> &list) {
        for (auto &exam : list) {
            if (exam.id != examId)
                continue;
            for (auto &cat : exam.cats)
                if (cat.id == categoryId)
                    cat.belongTotals = totals;
        }
    };
    apply(m_currentList);
    apply(m_allList);
    for (auto &group : m_allGroups)
        apply(group.second);
}

void AppState::setCurrentHandler(RunInProgress *handler)
{
    // The QPointer turns null once the handler is destroyed, so passing null after that emits
    // nothing.
    if (handler == m_handler.data())
        return;
    m_handler = handler;
    emit currentHandlerChanged();
}
