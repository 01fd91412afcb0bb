#pragma once
// The application-wide controller: the signed-in user, the current exam and its categories, the
// bundle id of the sign-in; the sign-in completion, the exam set-up with its bank version check,
// the exam switch and the sign-out. Its collaborators come in its constructor (AccountWiring);
// it makes its own ExamController on the same service client. One instance serves the process
// (start-up makes it with the application's wiring); its state lives in AppState so the lower
// layers can read it. Tests make their own from fakes.
#include "app/controllers/account_services.h"
#include "core/models/app_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;
class Preferences;
class ExamController;

class AppController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userInfoChanged)
    // {"userId", "avatar", "examId"}, empty while signed out.
    Q_PROPERTY(QVariantMap userInfo READ userInfoVariant NOTIFY userInfoChanged)
    // ExamListData::toVariantMap of the current exam, empty while none.
    Q_PROPERTY(QVariantMap currExam READ currExamVariant NOTIFY currExamChanged)
    Q_PROPERTY(QString currExamTitle READ currExamTitle NOTIFY currExamChanged)
    Q_PROPERTY(int currExamId READ currExamId NOTIFY currExamChanged)
    // [CategoryListData::toVariantMap], in the service's order.
    Q_PROPERTY(QVariantList currCategoryList READ currCategoryListVariant NOTIFY currCategoryListChanged)
    Q_PROPERTY(QString bundleId READ bundleIdText NOTIFY bundleIdChanged)
    Q_PROPERTY(bool switchingExam READ switchingExam NOTIFY switchingExamChanged)

public:
    // Every member of wiring must be set (else std::invalid_argument).
    explicit AppController(AccountWiring wiring, QObject *parent = nullptr);

    // The process's controller, the one install() made; before install() a std::logic_error
    // naming AppController::install.
    static AppController *instance();
    // Makes the process's controller from wiring and gives the lower layers their view of its
    // account (AccountWiring::installLayerHooks with wiring.session). Once, before any instance(); a later call
    // keeps the controller already made (and logs that).
    static AppController *install(AccountWiring wiring);
    static AppController *create(QQmlEngine *, QJSEngine *);

    // The toast of a sign-in completion (a sign-in or an exam switch) whose question bank could
    // not be opened or downloaded: the exam is set up all the same, its pages offer "重新加载".
    static QString bankFailureToast() { return QStringLiteral("题库更新失败，请检查网络后重试"); }

    ExamController *examController() const { return m_exams; }
    Preferences &prefs() const;

    const std::optional<UserInfoData> &userInfo() const { return AppState::instance().userInfo(); }
    bool signedIn() const { return userInfo().has_value(); }
    bool isReady() const { return AppState::instance().isReady(); }
    const std::optional<ExamListData> &currExam() const { return AppState::instance().currExam(); }
    const QList<CategoryListData> &currCategoryList() const { return AppState::instance().currCategoryList(); }
    const std::optional<QString> &bundleId() const { return AppState::instance().bundleId(); }
    void setBundleId(std::optional<QString> id) { AppState::instance().setBundleId(std::move(id)); }
    bool switchingExam() const { return m_switching; }

    // Opens the preferences, loads the three settings, then configures the object storage; a
    // failing step is logged ("initAppInfo failed: ...") and ends it. Started at start-up
    // without waiting.
    QCoro::Task<void> initAppInfo();
    // The sign-in completion: profile, exam lists, bank, legacy records, snapshot sync, outbox.
    // True when the user was loaded and every step ran.
    QCoro::Task<bool> getUserInfo();
    // Sets up the user's current exam; run each time the bank of the user's exam is opened.
    QCoro::Task<void> initCategory();
    // Switches the user's exam (exam selector).
    QCoro::Task<void> changeExam(qint64 examId);
    std::optional<CategoryListData> getCategoryById(qint64 id) const { return AppState::instance().getCategoryById(id); }
    // Sign-out; false when nobody is signed in or a sign-out is already running.
    QCoro::Task<bool> handleLogout();

    // From the views: start the operation without waiting.
    Q_INVOKABLE void requestChangeExam(int examId);

    // Delay of the bank version check after initCategory (500 ms).
    void setVersionCheckDelay(int ms) { m_versionCheckDelayMs = ms; }

    QVariantMap userInfoVariant() const;
    QVariantMap currExamVariant() const;
    QString currExamTitle() const;
    int currExamId() const;
    QVariantList currCategoryListVariant() const;
    QString bundleIdText() const { return bundleId().value_or(QString()); }

signals:
    void isReadyChanged();
    void userInfoChanged();
    void currExamChanged();
    void currCategoryListChanged();
    void bundleIdChanged();
    void switchingExamChanged();
    // A version check has run to its end (shown: the update dialog was opened). For tests and
    // the log.
    void versionCheckFinished(qint64 examId, bool shown);

private:
    QCoro::Task<void> checkQuestionVersion();

    AccountWiring m_wiring;
    ExamController *m_exams = nullptr;
    int m_versionCheckDelayMs = 500;
    bool m_loggingOut = false;
    bool m_switching = false;
};
