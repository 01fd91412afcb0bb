#pragma once
// What the page frame does: when the header shows its back button, what the back button, the
// side bar's home entry, the feedback link and the avatar menu's sign-out do, and the avatar
// shown. The back button and the home entry hand a run in progress on the question page to the
// run itself (RunInProgress::handleSubmit) instead of navigating.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;
class RunInProgress;

// How the frame reaches the navigator, the run in progress and the sign-out. Filled with the
// application's own at start-up; tests put doubles in.
struct FrameServices
{
    std::function<QString()> currentRoute;
    std::function<bool()> canGoBack;          // a page lies under the one shown
    std::function<void()> goBack;
    std::function<void(const QString &)> push;
    std::function<void(const QString &)> replace;
    std::function<RunInProgress *()> currentHandler;
    std::function<QString()> avatar;          // address of the signed-in user's picture, empty when none
    std::function<QCoro::Task<void>()> logout;
};

class PageFrameState : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PageFrame)
    QML_SINGLETON
    Q_PROPERTY(bool showBackButton READ showBackButton NOTIFY routeChanged)
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY routeChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarChanged)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY loggingOutChanged)

public:
    static constexpr const char *homeRoute = "/";
    static constexpr const char *questionRoute = "/question_page";
    static constexpr const char *feedbackRoute = "/feed_back_page";

    static PageFrameState *instance();
    static PageFrameState *create(QQmlEngine *, QJSEngine *);

    void setServices(FrameServices services);
    const FrameServices &services() const { return m_services; }

    // The back button is shown when the navigator can go back and the page is not "/".
    static bool backButtonVisible(bool canGoBack, const QString &route);

    bool showBackButton() const;
    QString currentRoute() const;
    QString avatarUrl() const;
    bool loggingOut() const { return m_loggingOut; }

    // Header back button.
    Q_INVOKABLE void back();
    // Side bar home entry.
    Q_INVOKABLE void home();
    // Header link "用户反馈".
    Q_INVOKABLE void openFeedback();
    // Avatar menu entry "退出登陆": under the loading overlay, awaits the sign-out.
    Q_INVOKABLE void logout();
    QCoro::Task<void> logoutTask();

public slots:
    // The route shown or the signed-in user changed: bindings are read again.
    void refresh();

signals:
    void routeChanged();
    void avatarChanged();
    void loggingOutChanged();

private:
    PageFrameState();
    RunInProgress *runOnQuestionPage() const;

    FrameServices m_services;
    bool m_loggingOut = false;
};
