/*
 * Answers the header and side bar from the navigation and account objects, storing no more than
 * the sign-out flag itself. Since route and avatar are not cached, refresh just emits their
 * signals and QML reads them again. Back and home first look for a run on the question page and
 * leave the decision to it; without one they navigate themselves.
 */
#include "app/frame/page_frame_state.h"

#include "app/frame/frame_wiring.h"

#include "core/seams/run_in_progress.h"
#include "core/ui/loading_manager.h"
#include "core/util/unawaited.h"

#include <QDebug>
#include <QQmlEngine>

PageFrameState::PageFrameState(std::shared_ptr<FrameNavigation> navigation, std::shared_ptr<FrameAccount> account,
                               QObject *parent)
    : QObject(parent), m_navigation(std::move(navigation)), m_account(std::move(account))
{
}

PageFrameState *PageFrameState::instance()
{
    // Built on the first call; later calls return the same frame.
    static PageFrameState *s = FrameWiring::createApplicationFrame();
    return s;
}

PageFrameState *PageFrameState::create(QQmlEngine *, QJSEngine *)
{
    PageFrameState *s = instance();
    // Without this the engine could take ownership and delete an object that instance() still
    // hands out.
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

void PageFrameState::refresh()
{
    emit routeChanged();
    emit avatarChanged();
}

bool PageFrameState::backButtonVisible(bool canGoBack, const QString &route)
{
    // home() leaves earlier pages on the stack, so going back can be possible on the home page
    // too; the route check hides the button there.
    return canGoBack && route != QLatin1String(homeRoute);
}

QString PageFrameState::currentRoute() const
{
    return m_navigation->currentRoute();
}

bool PageFrameState::showBackButton() const
{
    return backButtonVisible(m_navigation->canGoBack(), currentRoute());
}

QString PageFrameState::avatarUrl() const
{
    return m_account->avatar();
}

RunInProgress *PageFrameState::runOnQuestionPage() const
{
    // A run can still be current while another page is shown; back and home then navigate as
    // usual.
    if (currentRoute() != QLatin1String(questionRoute))
        return nullptr;
    return m_account->currentHandler();
}

void PageFrameState::back()
{
    if (RunInProgress *run = runOnQuestionPage()) {
        // The run decides: confirmation, result page, or back one page. handleSubmit completes
        // at once; nothing waits for the dialog.
        Unawaited::start(run->handleSubmit(std::nullopt), QStringLiteral("The hand-in"));
        return;
    }
    if (m_navigation->canGoBack())
        m_navigation->back();
}

void PageFrameState::home()
{
    if (RunInProgress *run = runOnQuestionPage()) {
        // Passing the home route tells the run where the user wants to go; back() passes nothing.
        Unawaited::start(run->handleSubmit(QString::fromLatin1(homeRoute)), QStringLiteral("The hand-in"));
        return;
    }
    if (currentRoute() == QLatin1String(homeRoute))
        return;
    // The pages under the one shown stay on the stack.
    m_navigation->replace(QString::fromLatin1(homeRoute));
}

void PageFrameState::openFeedback()
{
    // Keeps repeated clicks from stacking the page on itself.
    if (currentRoute() == QLatin1String(feedbackRoute))
        return;
    m_navigation->push(QString::fromLatin1(feedbackRoute));
}

void PageFrameState::logout()
{
    Unawaited::start(logoutTask(), QStringLiteral("Logout"));
}

QCoro::Task<void> PageFrameState::logoutTask()
{
    // A second click while the sign-out is awaited does nothing.
    if (m_loggingOut)
        co_return;
    m_loggingOut = true;
    emit loggingOutChanged();
    {
        LoadingGuard loading(QStringLiteral("正在退出登陆..."));
        try {
            co_await m_account->logout();
        } catch (const std::exception &e) {
            // A failure is logged and goes no further, so the flag below is still cleared and the
            // user can try again.
            qDebug().noquote() << "Logout failed: " << e.what();
        }
    }
    m_loggingOut = false;
    emit loggingOutChanged();
    // Runs after a failure too, so the header shows the state the attempt left behind.
    refresh();
}
