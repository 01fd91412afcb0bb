#include "app/frame/page_frame_state.h"

#include "app/frame/frame_wiring.h"

#include "core/seams/run_in_progress.h"
#include "core/ui/loading_manager.h"
#include "core/util/unawaited.h"

#include <QDebug>
#include <QQmlEngine>

PageFrameState::PageFrameState() = default;

PageFrameState *PageFrameState::instance()
{
    static PageFrameState *s = new PageFrameState;
    return s;
}

PageFrameState *PageFrameState::create(QQmlEngine *, QJSEngine *)
{
    PageFrameState *s = instance();
    // The first view that draws the frame wires it to the application, unless something
    // (a test) put its own services in first.
    if (!s->m_services.currentRoute)
        FrameWiring::installDefault();
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

void PageFrameState::setServices(FrameServices services)
{
    m_services = std::move(services);
    refresh();
}

void PageFrameState::refresh()
{
    emit routeChanged();
    emit avatarChanged();
}

bool PageFrameState::backButtonVisible(bool canGoBack, const QString &route)
{
    return canGoBack && route != QLatin1String(homeRoute);
}

QString PageFrameState::currentRoute() const
{
    return m_services.currentRoute ? m_services.currentRoute() : QString();
}

bool PageFrameState::showBackButton() const
{
    return backButtonVisible(m_services.canGoBack && m_services.canGoBack(), currentRoute());
}

QString PageFrameState::avatarUrl() const
{
    return m_services.avatar ? m_services.avatar() : QString();
}

RunInProgress *PageFrameState::runOnQuestionPage() const
{
    if (currentRoute() != QLatin1String(questionRoute) || !m_services.currentHandler)
        return nullptr;
    return m_services.currentHandler();
}

void PageFrameState::back()
{
    if (RunInProgress *run = runOnQuestionPage()) {
        // The run decides: confirmation, result page, or back one page. handleSubmit completes
        // at once; nothing waits for the dialog.
        Unawaited::start(run->handleSubmit(std::nullopt), QStringLiteral("The hand-in"));
        return;
    }
    if (m_services.canGoBack && m_services.canGoBack() && m_services.goBack)
        m_services.goBack();
}

void PageFrameState::home()
{
    if (RunInProgress *run = runOnQuestionPage()) {
        Unawaited::start(run->handleSubmit(QString::fromLatin1(homeRoute)), QStringLiteral("The hand-in"));
        return;
    }
    if (currentRoute() == QLatin1String(homeRoute))
        return;
    // The pages under the one shown stay on the stack.
    if (m_services.replace)
        m_services.replace(QString::fromLatin1(homeRoute));
}

void PageFrameState::openFeedback()
{
    if (currentRoute() == QLatin1String(feedbackRoute))
        return;
    if (m_services.push)
        m_services.push(QString::fromLatin1(feedbackRoute));
}

void PageFrameState::logout()
{
    Unawaited::start(logoutTask(), QStringLiteral("Logout"));
}

QCoro::Task<void> PageFrameState::logoutTask()
{
    if (m_loggingOut)
        co_return;
    m_loggingOut = true;
    emit loggingOutChanged();
    {
        LoadingGuard loading(QStringLiteral("正在退出登陆..."));
        if (m_services.logout) {
            try {
                co_await m_services.logout();
            } catch (const std::exception &e) {
                qDebug().noquote() << "Logout failed: " << e.what();
            }
        }
    }
    m_loggingOut = false;
    emit loggingOutChanged();
    refresh();
}
