/*
 * Runs the account's life cycle as coroutines over the collaborators in AccountWiring, keeping the
 * results in AppState, whose change signals the controller passes on to QML. Signing in loads the
 * profile, then the exam lists, then the bank; initCategory turns the profile's exam id into the
 * current exam and its categories and schedules the bank version check. An exam switch saves the
 * choice with the service and then runs the same completion again. Sign-out flushes and closes the
 * progress stores before it forgets the user. install() has to run before instance() or the QML
 * factory is used.
 */
#include "app/controllers/app_controller.h"

#include "app/account/image_picker.h"
#include "app/controllers/exam_controller.h"
#include "app/controllers/tabbar_controller.h"
#include "bank/file/bank_pref_keys.h"
#include "core/models/model_parse.h"
#include "core/net/webapi.h"
#include "core/preferences.h"
#include "core/settings/setting_provider.h"
#include "core/util/unawaited.h"
#include "core/nav/route_names.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QQmlEngine>
#include <QTimer>
#include <stdexcept>

namespace {
// Hides the loading overlay on every path out of a scope.
struct LoadingScope
{
    // Held by reference, so the effects object must outlive the scope. Inside a coroutine the
    // scope lives in the coroutine's frame, which keeps the overlay up across each co_await until
    // the body ends.
    AccountEffects &effects;
    LoadingScope(AccountEffects &e, const QString &msg) : effects(e) { effects.showLoading(msg); }
    ~LoadingScope() { effects.hideLoading(); }
};

// Runs in the constructor's initialiser list, so a missing collaborator throws before
// ExamController is built on the service. The session is left out of the test because it may be
// null.
AccountWiring checked(AccountWiring w)
{
    if (!w.service || !w.bank || !w.progress || !w.setup || !w.effects)
        throw std::invalid_argument("AppController needs every collaborator of its wiring");
    return w;
}

// Returns a reference to the static pointer so that install() can assign it, while instance() only
// reads it.
AppController *&processController()
{
    static AppController *c = nullptr;
    return c;
}
} // namespace

AppController::AppController(AccountWiring wiring, QObject *parent)
    : QObject(parent), m_wiring(checked(std::move(wiring))), m_exams(new ExamController(m_wiring.service, this))
{
    AppState &st = AppState::instance();
    connect(&st, &AppState::isReadyChanged, this, &AppController::isReadyChanged);
    connect(&st, &AppState::userInfoChanged, this, &AppController::userInfoChanged);
    connect(&st, &AppState::currExamChanged, this, &AppController::currExamChanged);
    connect(&st, &AppState::currCategoryListChanged, this, &AppController::currCategoryListChanged);
    connect(&st, &AppState::bundleIdChanged, this, &AppController::bundleIdChanged);
}

AppController *AppController::install(AccountWiring wiring)
{
    AppController *&c = processController();
    if (c) {
        qWarning("The application controller is already made; the wiring handed in later is not used.");
        return c;
    }
    // Taken out before wiring is moved into the controller on the next line; afterwards the member
    // could no longer be relied on.
    std::shared_ptr<WebApiSession> session = wiring.session;
    c = new AppController(std::move(wiring));
    // Runs once the process pointer is set, so a hook that leads back to
    // AppController::instance(), such as the sign-out after a 401, finds the controller.
    AccountWiring::installLayerHooks(std::move(session));
    return c;
}

AppController *AppController::instance()
{
    if (AppController *c = processController())
        return c;
    throw std::logic_error("AppController::instance() before AppController::install(): nothing installed the "
                           "application's wiring (start-up installs it; a test installs AccountWiring::standard() "
                           "or its fakes)");
}

AppController *AppController::create(QQmlEngine *engine, QJSEngine *)
{
    AppController *c = instance();
    ImagePicker::install(engine);
    // The controller belongs to C++ and can outlive the engine. Without this mark the engine could
    // take ownership of the singleton and delete it.
    QQmlEngine::setObjectOwnership(c, QQmlEngine::CppOwnership);
    return c;
}

Preferences &AppController::prefs() const { return Preferences::shared(); }

QCoro::Task<void> AppController::initAppInfo()
{
    try {
        // Called only to open the shared preferences before the settings are loaded; the returned
        // reference is not used.
        prefs();
        SettingProvider::instance().initInstance();
        co_await m_wiring.setup->initCloudOss();
    } catch (const std::exception &e) {
        qDebug().noquote() << "initAppInfo failed: " << e.what();
    }
}

QCoro::Task<bool> AppController::getUserInfo()
{
    try {
        Json query = Json::object();
        query["platform"] = "android";
        Reply reply = co_await m_wiring.service->getData(QStringLiteral("qmr_info_v4"), query, QStringLiteral("vorlanex"));
        if (!reply.ok())
            co_return false;
        // A reply whose data is not an object becomes an empty one, so it ends in the
        // missing-profile branch below.
        Json data = reply.data.is_object() ? reply.data : Json::object();
        // Points into data, so it is valid only as long as data is unchanged; the profile is
        // parsed into its own value right after the check.
        const Json *profile = modelparse::value(data, "userInfo");
        if (!profile) {
            m_wiring.effects->toast(QStringLiteral("登录失败，请联系客服处理"));
            co_return false;
        }
        UserInfoData user = UserInfoData::fromJson(*profile);
        // Has to precede the opening of the bank: that runs initCategory, which returns at once
        // when no user is set.
        AppState::instance().setUserInfo(user);

        co_await m_exams->initExamList();
        // Carries the failure out of the handler, since C++ does not allow co_await inside a catch
        // block and the set-up below has to be awaited.
        bool bankFailed = false;
        try {
            co_await m_wiring.bank->openQuestionBank();
        } catch (const std::exception &e) {
            // The exam stays the service's (a switch has already been saved there): its bank is
            // what failed. The pages say so where they read it, and load it again on "重新加载".
            qDebug().noquote() << "Opening the question bank failed: " << e.what();
            bankFailed = true;
        }
        // Without a bank opened (a failed download, or no version record), initCategory has not
        // run: the exam in force is shown all the same, not the one shown before.
        const std::optional<ExamListData> shown = AppState::instance().currExam();
        // A reference to the live state, not a copy. initCategory can clear the user, which is why
        // userInfo() is tested again after it.
        const std::optional<UserInfoData> &signedIn = AppState::instance().userInfo();
        if (signedIn && (bankFailed || (shown && shown->id != signedIn->examId)))
            co_await initCategory();
        // The user is checked again so that just one message appears: the bank failure if the exam
        // was set up, or the unavailable exam below if initCategory cleared the user.
        if (bankFailed && AppState::instance().userInfo())
            m_wiring.effects->toast(bankFailureToast());
        // The profile's exam is not offered: initCategory has forgotten the user, so there is
        // nobody to open per-user stores for.
        if (!AppState::instance().userInfo()) {
            m_wiring.effects->toast(QStringLiteral("当前考试暂不可用，请联系客服处理"));
            co_return false;
        }
        co_await m_wiring.progress->openLegacyDatabase();
        co_await m_wiring.progress->initSnapshot();
        co_await m_wiring.progress->flushOutbox();
        // Comes last, so a throw from any of the three store steps skips it and the sign-in is
        // reported as failed.
        AppState::instance().setReady(true);
        co_return true;
    } catch (const std::exception &e) {
        // A malformed profile or a failing step ends the completion here; the sign-in page
        // goes on as after any refused sign-in.
        qDebug().noquote() << "Sign-in completion failed: " << e.what();
        m_wiring.effects->toast(QStringLiteral("登录失败，请联系客服处理"));
        co_return false;
    }
}

// Works on a local copy of the user's exam, fills in its question totals and then publishes it to
// AppState. A user whose exam id is not in the lists is cleared; getUserInfo detects that
// afterwards.
QCoro::Task<void> AppController::initCategory()
{
    AppState &st = AppState::instance();
    if (!st.userInfo())
        co_return;
    std::optional<ExamListData> exam = m_exams->findExam(st.userInfo()->examId);
    if (!exam) {
        st.setUserInfo(std::nullopt);
        co_return;
    }

    QList<qint64> ids;
    for (const auto &c : exam->cats)
        ids.append(c.id);
    AccountBank::Totals totals = co_await m_wiring.bank->totalsByBelong(ids);
    for (auto &cat : exam->cats) {
        auto it = totals.find(cat.id);
        // A category the bank has no totals for keeps what it came with, and nothing is written to
        // the state for it.
        if (it == totals.end())
            continue;
        std::map<int, qint64> byBelong = it->second;
        // Adds the belong values 2 and 0 only where they are missing: {1: 5} becomes {0: 0, 1: 5,
        // 2: 0}, while an existing count stays untouched.
        byBelong.try_emplace(2, 0);
        byBelong.try_emplace(0, 0);
        cat.belongTotals = byBelong;
        st.setBelongTotals(exam->id, cat.id, byBelong);
    }
    // Published after the loop so that listeners to currExamChanged already see the totals, and
    // before initUserInstance, which works on the current exam.
    st.setCurrExam(exam);

    co_await m_wiring.setup->initUserInstance();

    st.setCurrCategoryList(exam->cats);
    // An exam without categories leaves no current category.
    st.setCurrCategoryId(exam->cats.isEmpty() ? 0 : exam->cats.first().id);

    // With this as the timer's context object, a controller destroyed during the delay never
    // starts the check. The delay also lets initCategory finish without waiting for the service or
    // the dialog.
    QTimer::singleShot(m_versionCheckDelayMs, this, [this] { Unawaited::start(checkQuestionVersion(), QStringLiteral("Question version check")); });
}

// Asks the service for the bank version of the current exam and offers the update if the installed
// build is older. Failures are only logged, and versionCheckFinished still follows them. With no
// current exam it returns without the signal.
QCoro::Task<void> AppController::checkQuestionVersion()
{
    qint64 examId = 0;
    bool shown = false;
    try {
        const auto &exam = AppState::instance().currExam();
        if (!exam)
            co_return;
        // Copied before the request, because the current exam may change while the reply is
        // awaited; the copy is what the later comparison and the signal use.
        examId = exam->id;
        Json query = Json::object();
        query["examId"] = examId;
        Reply reply = co_await m_wiring.service->getData(QStringLiteral("qmr_exam_gz_file_v2"), query, QStringLiteral("vorlanex"));
        // The answer belongs to the exam asked about; after a switch in between it is dropped.
        const auto &now = AppState::instance().currExam();
        if (!now || now->id != examId) {
            emit versionCheckFinished(examId, false);
            co_return;
        }
        if (reply.ok() && reply.hasData && !reply.data.is_null()) {
            qint64 build = m_wiring.bank->versionBuildCode(reply.data);
            auto installed = prefs().getInt(BankPrefKeys::installedVersion(examId));
            // A bank with no recorded build counts as outdated. With 12 from the service, an
            // installed 11 opens the dialog and an installed 12 does not.
            if (!installed || *installed < build) {
                // Set before the wait, so the final signal still reports true if the dialog call
                // throws.
                shown = true;
                co_await m_wiring.bank->showUpdaterDialog(reply.data);
            }
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Failed to check question version: " << e.what();
    }
    emit versionCheckFinished(examId, shown);
}

// Saves the new exam with the service first and lets getUserInfo read it back, so the local state
// is not changed here directly. An id not in the exam lists returns before the overlay or the
// switching flag is touched.
QCoro::Task<void> AppController::changeExam(qint64 examId)
{
    std::optional<ExamListData> exam = m_exams->findExam(examId);
    if (!exam)
        co_return;
    LoadingScope loading(*m_wiring.effects, QStringLiteral("考试切换中..."));
    m_switching = true;
    emit switchingExamChanged();
    try {
        QStringList catIds;
        for (const auto &c : exam->cats)
            if (c.isPublic)
                catIds.append(QString::number(c.id));
        // With no public category the first two are sent instead, or fewer if the exam has fewer.
        // Categories 11, 12 and 13 give "11,13" if only 12 is not public, and "11,12" if none is.
        if (catIds.isEmpty())
            for (qsizetype i = 0; i < exam->cats.size() && i < 2; ++i)
                catIds.append(QString::number(exam->cats.at(i).id));
        Json body = Json::object();
        body["examId"] = examId;
        body["catIds"] = json::s(catIds.join(QLatin1Char(',')));
        Reply reply = co_await m_wiring.service->postData(QStringLiteral("qmr_save_exam/v2"), body);
        if (reply.ok()) {
            co_await getUserInfo();
            m_wiring.effects->removeAllAndShow(RouteNames::home);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Exam switch failed: " << e.what();
    }
    // Reached after a refused save and after a caught exception too, so the flag does not stay
    // set. The loading overlay goes away just after this, when the scope ends.
    m_switching = false;
    emit switchingExamChanged();
}

// Each store step has its own try block, so a failed flush or close is logged and the sign-out
// still completes.
QCoro::Task<bool> AppController::handleLogout()
{
    if (!AppState::instance().userInfo() || m_loggingOut)
        co_return false;
    // Set before the first co_await, so a second request arriving while the records are being
    // flushed returns false instead of running the steps twice.
    m_loggingOut = true;
    try {
        co_await m_wiring.progress->flushOutbox();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Sign-out: flushing the records failed: " << e.what();
    }
    try {
        co_await m_wiring.progress->quitSnapshot();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Sign-out: closing the snapshot failed: " << e.what();
    }
    // The user and the token are removed only after the flush and the close, because the per-user
    // stores look up the user id in AppState.
    AppState::instance().setUserInfo(std::nullopt);
    prefs().remove(WebApi::tokenKey);
    m_wiring.effects->replaceRoute(RouteNames::login);
    m_loggingOut = false;
    co_return true;
}

void AppController::requestChangeExam(int examId)
{
    Unawaited::start(changeExam(examId), QStringLiteral("Exam switch"));
}

QVariantMap AppController::userInfoVariant() const { return userInfo() ? userInfo()->toVariantMap() : QVariantMap{}; }
QVariantMap AppController::currExamVariant() const { return currExam() ? currExam()->toVariantMap() : QVariantMap{}; }
QString AppController::currExamTitle() const { return currExam() ? currExam()->title : QString(); }
// 0 stands for no current exam. The 64-bit id is narrowed to int for QML, so ids have to fit into
// an int.
int AppController::currExamId() const { return currExam() ? int(currExam()->id) : 0; }

QVariantList AppController::currCategoryListVariant() const
{
    // Built anew on each read, so QML holds a snapshot and has to read the property again after
    // currCategoryListChanged.
    QVariantList out;
    for (const auto &c : currCategoryList())
        out.append(c.toVariantMap());
    return out;
}
