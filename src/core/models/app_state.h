#pragma once
// The application-wide state behind AppController, ExamController and TabBarController, kept
// here so that every layer can read it (the current category, the run in progress, the user):
// the controllers of the app layer own the operations and expose this state to the views.
#include "core/models/category_list_data.h"
#include "core/models/exam_list_data.h"
#include "core/models/user_info_data.h"
#include "core/seams/run_in_progress.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <optional>
#include <utility>
#include <vector>

class AppState : public QObject
{
    Q_OBJECT
public:
    using ExamGroups = std::vector<std::pair<QString, QList<ExamListData>>>;

    static AppState &instance();

    // --- signed-in user ---
    const std::optional<UserInfoData> &userInfo() const { return m_user; }
    void setUserInfo(std::optional<UserInfoData> user);
    std::optional<qint64> userId() const { return m_user ? std::optional<qint64>(m_user->userId) : std::nullopt; }
    // The bundle id that the sign-in reply gave (memory only); none before a sign-in.
    const std::optional<QString> &bundleId() const { return m_bundleId; }
    void setBundleId(std::optional<QString> id);
    // Set once the first sign-in completion has finished; never reset.
    bool isReady() const { return m_ready; }
    void setReady(bool ready);

    // --- current exam and category ---
    // None until the first exam set-up (a sign-in whose bank could not be opened leaves it so).
    const std::optional<ExamListData> &currExam() const { return m_currExam; }
    void setCurrExam(std::optional<ExamListData> exam);
    const QList<CategoryListData> &currCategoryList() const { return m_categories; }
    void setCurrCategoryList(QList<CategoryListData> list);
    // The first current category with that id.
    std::optional<CategoryListData> getCategoryById(qint64 id) const;
    qint64 currCategoryId() const { return m_currCategoryId; }
    void setCurrCategoryId(qint64 id);
    // The current category chosen by the tabs, none when the id names no current category.
    std::optional<CategoryListData> currCategory() const { return getCategoryById(m_currCategoryId); }
    // The tabs' category, else the first current category, else none.
    std::optional<qint64> resolveCategoryId() const;

    // --- exam lists ---
    const QMap<qint64, ExamTypeData> &examTypeMap() const { return m_examTypes; }
    void setExamType(const ExamTypeData &type) { m_examTypes.insert(type.id, type); }
    const QList<ExamListData> &currentList() const { return m_currentList; }
    const QList<ExamListData> &allList() const { return m_allList; }
    const ExamGroups &allGroups() const { return m_allGroups; }
    void setExamLists(QList<ExamListData> current, QList<ExamListData> all, ExamGroups groups);
    // Updates the belong totals of an exam's categories in the exam lists.
    void setBelongTotals(qint64 examId, qint64 categoryId, std::map<int, qint64> totals);

    // --- the run in progress (none when nobody is answering) ---
    RunInProgress *currentHandler() const { return m_handler.data(); }
    void setCurrentHandler(RunInProgress *handler);

    // --- the user's records ---
    // The user's records of an exam were cleared (a bank update asked for it): every figure
    // read from them before is out of date. Emits recordsCleared.
    void noteRecordsCleared(qint64 examId) { emit recordsCleared(examId); }

signals:
    void userInfoChanged();
    void bundleIdChanged();
    void isReadyChanged();
    void currExamChanged();
    void currCategoryListChanged();
    void currCategoryIdChanged();
    void examListsChanged();
    void currentHandlerChanged();
    void recordsCleared(qint64 examId);

private:
    AppState() = default;

    std::optional<UserInfoData> m_user;
    std::optional<QString> m_bundleId;
    bool m_ready = false;
    std::optional<ExamListData> m_currExam;
    QList<CategoryListData> m_categories;
    qint64 m_currCategoryId = 0;
    QMap<qint64, ExamTypeData> m_examTypes;
    QList<ExamListData> m_currentList;
    QList<ExamListData> m_allList;
    ExamGroups m_allGroups;
    QPointer<RunInProgress> m_handler;
};
