#pragma once
// The exams: the exam types and the exams offered to the user (loaded at every sign-in
// completion), the exam groups of the exam selector, the question-bank version record of an
// exam, and the practice run in progress. Made by its AppController on that controller's service
// client; instance() is the one of the process's AppController.
#include "core/models/app_state.h"
#include "core/models/exam_list_data.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;
class RunInProgress;
class AccountServiceClient;

struct ExamLists
{
    QList<ExamListData> current; // the user's exams (selected offered exams first)
    QList<ExamListData> expand;  // the other offered exams
};

class ExamController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // [{"id", "title", "sort", "catName", "examTime", "cats"}], ascending by sort.
    Q_PROPERTY(QVariantList currentList READ currentListVariant NOTIFY examListChanged)
    // [{"name": group, "exams": [...]}] in the order of each group's first exam.
    Q_PROPERTY(QVariantList allGroups READ allGroupsVariant NOTIFY examListChanged)

public:
    explicit ExamController(std::shared_ptr<AccountServiceClient> service, QObject *parent = nullptr);

    static ExamController *instance();
    static ExamController *create(QQmlEngine *, QJSEngine *);

    // Loads the exam types and both exam lists; never throws (errors are logged as
    // "initExam Error ..." and leave what the earlier steps set).
    QCoro::Task<void> initExamList();
    // {current, expand}; both empty when the service refuses. Throws ModelError on a malformed
    // list (initExamList catches it).
    QCoro::Task<ExamLists> getExamList();
    // The version record map of an exam's question bank ("qmr_exam_gz_file_v2" data), or none.
    QCoro::Task<std::optional<Json>> getExamGzFile(qint64 examId);

    const QMap<qint64, ExamTypeData> &examTypeMap() const { return AppState::instance().examTypeMap(); }
    const QList<ExamListData> &currentList() const { return AppState::instance().currentList(); }
    const QList<ExamListData> &allList() const { return AppState::instance().allList(); }
    const AppState::ExamGroups &allGroups() const { return AppState::instance().allGroups(); }
    // The first exam of allList with that id.
    std::optional<ExamListData> findExam(qint64 examId) const;

    RunInProgress *currentHandler() const { return AppState::instance().currentHandler(); }
    void setCurrentHandler(RunInProgress *handler) { AppState::instance().setCurrentHandler(handler); }

    QVariantList currentListVariant() const;
    QVariantList allGroupsVariant() const;

    // Orders and groups the lists as the selector shows them (exposed for tests).
    static AppState::ExamGroups groupByCatName(const QList<ExamListData> &all);

signals:
    void examListChanged();
    void currentHandlerChanged();

private:
    std::shared_ptr<AccountServiceClient> m_service;
};
