/*
 * Holds the input of one error report and sends it. The setters fill the category, description and
 * pictures and signal only real changes; submit starts send, which gathers the input, waits for
 * the service and, on success, closes the dialog. After a failure the dialog and its input stay,
 * so the user can submit again. The sending flag keeps a second send from starting while one is
 * under way.
 */
#include "app/report/error_report_state.h"

#include "app/startup/app_seams.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "core/util/unawaited.h"

#include <QDebug>
#include <QPointer>

namespace {

struct Category
{
    int id;
    const char *label;
};
constexpr Category kCategories[] = {{1, "题干有误"}, {2, "答案有误"}, {3, "试题详解有误"}, {4, "图片不清晰"}};

} // namespace

QCoro::Task<bool> ErrorReportState::show(OverlayManager &overlays, qint64 questionId)
{
    DialogOptions options;
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.keepSingle = true;
    QVariantMap properties{{QStringLiteral("questionId"), questionId}};
    // Made outside the co_await for the same reason as in ZtiPausedDialog::show: the argument
    // temporaries must not live inside that expression.
    auto shown = overlays.showDialog(tag, component, std::move(properties), std::move(options));
    co_return co_await std::move(shown);
}

ErrorReportState::ErrorReportState(QObject *parent) : ErrorReportState(nullptr, parent) {}

ErrorReportState::ErrorReportState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
    connect(&m_pictures, &PictureAttachments::changed, this, &ErrorReportState::picturesChanged);
}

void ErrorReportState::setQuestionId(qint64 id)
{
    if (m_questionId == id)
        return;
    m_questionId = id;
    emit questionIdChanged();
}

QVariantList ErrorReportState::categories() const
{
    QVariantList out;
    for (const Category &c : kCategories)
        out.append(QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("label"), QString::fromUtf8(c.label)}});
    return out;
}

QString ErrorReportState::chosenLabel() const
{
    for (const Category &c : kCategories)
        if (c.id == m_chosenId)
            return QString::fromUtf8(c.label);
    // Not reached while choose accepts only listed ids and the initial id is 1; it gives the
    // function a label for every path.
    return QString::fromUtf8(kCategories[0].label);
}

void ErrorReportState::choose(int id)
{
    if (id == m_chosenId)
        return;
    // An id that is not in the table is ignored, so the chosen id always has a label to send.
    for (const Category &c : kCategories) {
        if (c.id == id) {
            m_chosenId = id;
            emit chosenChanged();
            return;
        }
    }
}

void ErrorReportState::setDescription(const QString &text)
{
    if (m_description == text)
        return;
    m_description = text;
    emit descriptionChanged();
}

// size() counts UTF-16 units, so an emoji outside the basic plane adds 2 to the counter.
QString ErrorReportState::counterText() const { return QString::number(m_description.size()) + QStringLiteral("/200字"); }

bool ErrorReportState::appendPicture(const QString &path) { return m_pictures.append(path); }

void ErrorReportState::removePicture(int index) { m_pictures.remove(index); }

void ErrorReportState::addPicture()
{
    // The lambda captures the service itself and not this, so running it does not depend on this
    // object still existing.
    m_pictures.pick([service = m_context.get(this).errorReports] { return service->pick(); });
}

void ErrorReportState::cancel()
{
    // An id of 0 means no dialog has been assigned, so there is nothing to close.
    if (m_dialogId)
        m_context.get(this).overlays->closeDialogById(m_dialogId, false);
}

void ErrorReportState::setSending(bool on)
{
    if (m_sending == on)
        return;
    m_sending = on;
    emit sendingChanged();
}

void ErrorReportState::submit()
{
    if (!m_sending)
        Unawaited::start(send(), QStringLiteral("Error report"), QStringLiteral("网络异常，请重试"));
}

QCoro::Task<bool> ErrorReportState::send()
{
    if (m_sending)
        co_return false;
    // The dialog, and this object with it, can go away during the wait; self tells whether members
    // may still be touched.
    QPointer<ErrorReportState> self(this);
    bool accepted = false;
    {
        LoadingGuard loading(QStringLiteral("正在反馈\n请稍候…"));
        int failed = -1;
        bool tooLarge = false;
        const std::optional<QString> images = m_pictures.text(&failed, &tooLarge);
        if (!images) {
            // failed is a zero-based index: 1 is reported to the user as picture 2. The sending
            // flag is not set yet, so returning here needs no reset.
            ToastManager::show(tooLarge ? tooLargeToast
                                        : QStringLiteral("第%1张图片无法读取，请删除后重新上传").arg(failed + 1));
            co_return false;
        }
        // No co_await lies between the check of m_sending and this line, so two calls cannot both
        // pass the check.
        setSending(true);
        // The service and the inputs are copied to locals before the wait, so edits made meanwhile
        // do not alter this report.
        const std::shared_ptr<ErrorReportService> service = m_context.get(this).errorReports;
        const QString message = m_description;
        const QString type = chosenLabel();
        const qint64 questionId = m_questionId;
        try {
            auto task = service->send(json::s(*images), message, questionId, type);
            accepted = co_await std::move(task);
        } catch (const std::exception &e) {
            // An exception becomes a plain refusal, so the code below still runs and clears the
            // sending flag.
            qDebug() << "error report failed:" << e.what();
            accepted = false;
        }
    }
    if (!self)
        co_return accepted;
    setSending(false);
    if (accepted) {
        ToastManager::show(QStringLiteral("您的问题已反馈"));
        if (m_dialogId)
            m_context.get(this).overlays->closeDialogById(m_dialogId, false);
    }
    co_return accepted;
}
