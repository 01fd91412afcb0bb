#pragma once
// What the page frame does: when the header shows its back button, what the back button, the
// side bar's home entry, the feedback link and the avatar menu's sign-out do, and the avatar
// shown. The back button and the home entry hand a run in progress on the question page to the
// run itself (RunInProgress::handleSubmit) instead of navigating.
#include "core/nav/route_names.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QJSEngine;
class RunInProgress;

// The navigator as the frame uses it.
class FrameNavigation
{
public:
    virtual ~FrameNavigation() = default;
    virtual QString currentRoute() const = 0;
    virtual bool canGoBack() const = 0; // a page lies under the one shown
    virtual void back() = 0;
    virtual void push(const QString &route) = 0;
    virtual void replace(const QString &route) = 0;
};

// The signed-in side as the frame uses it: the run being answered, the avatar, the sign-out.
class FrameAccount
{
public:
    virtual ~FrameAccount() = default;
    virtual RunInProgress *currentHandler() const = 0; // nullptr when no run is in progress
    virtual QString avatar() const = 0;                // address of the user's picture, empty when none
    virtual QCoro::Task<void> logout() = 0;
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
    static constexpr const char *homeRoute = RouteNames::home.data();
    static constexpr const char *questionRoute = RouteNames::question.data();
    static constexpr const char *feedbackRoute = RouteNames::feedback.data();

    // Both are required. The application's frame is instance(); tests make their own.
    PageFrameState(std::shared_ptr<FrameNavigation> navigation, std::shared_ptr<FrameAccount> account,
                   QObject *parent = nullptr);

    // The application's frame, wired to its navigator and account (FrameWiring) on first use.
    static PageFrameState *instance();
    static PageFrameState *create(QQmlEngine *, QJSEngine *);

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
    RunInProgress *runOnQuestionPage() const;

    std::shared_ptr<FrameNavigation> m_navigation;
    std::shared_ptr<FrameAccount> m_account;
    bool m_loggingOut = false;
};
