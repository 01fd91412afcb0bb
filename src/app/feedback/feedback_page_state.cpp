/*
 * Gathers a problem report (category, module, text, pictures) and sends it through the feedback
 * service. Category and module form a pair: a non-zero module id belongs to the chosen category,
 * because the methods that set one check or set the other, and selectionChanged announces both.
 * The picture list lives in PictureAttachments, whose change signal is passed on to QML.
 * sendFeedback checks the choices, encodes the pictures, awaits the service and, if the report was
 * accepted, leaves the page; m_sending blocks a second send meanwhile.
 */
#include "app/feedback/feedback_page_state.h"

#include "app/startup/app_seams.h"
#include "bank/models/paper_type.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"
#include "core/util/unawaited.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QUrl>
#include <stdexcept>

FeedbackPageState::FeedbackPageState(QObject *parent) : FeedbackPageState(nullptr, parent) {}

FeedbackPageState::FeedbackPageState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_categories(paperTypeCategories())
{
    // The paths, their URLs and canAddPicture depend on the same list, so one signal refreshes all
    // three.
    connect(&m_pictures, &PictureAttachments::changed, this, &FeedbackPageState::picturesChanged);
}

// Throws instead of returning a null reference when the context has no service. The reference does
// not extend the service's life, so code that awaits copies the shared pointer.
FeedbackService &FeedbackPageState::service() const
{
    const std::shared_ptr<FeedbackService> &s = m_context.get(this).feedback;
    if (!s)
        throw std::logic_error("FeedbackPageState: its AppContext has no feedback service");
    return *s;
}

QVariantList FeedbackPageState::modules() const
{
    QVariantList out;
    if (m_category.isEmpty())
        return out;
    for (const PaperTypeRow &row : paperTypeMap()) {
        if (row.catName == m_category)
            out.append(QVariantMap{{QStringLiteral("id"), row.id}, {QStringLiteral("label"), row.label}});
    }
    return out;
}

void FeedbackPageState::setDescription(const QString &text)
{
    if (m_description == text)
        return;
    m_description = text;
    emit descriptionChanged();
}

QString FeedbackPageState::counterText() const
{
    // size() counts UTF-16 units: a Chinese character in common use adds 1, an emoji outside the
    // basic plane adds 2.
    return QString::number(m_description.size()) + QStringLiteral("/200字");
}

void FeedbackPageState::componentComplete()
{
    // QML calls this once the object is fully set up; a page constructed directly in C++ does not
    // get the call by itself.
    applyArguments(service().currentArguments());
}

void FeedbackPageState::applyArguments(const QVariantMap &args)
{
    const QVariant v = args.value(QStringLiteral("id"));
    if (!v.isValid() || v.isNull())
        return;
    bool ok = false;
    int id = 0;
    // A number from JavaScript can arrive as a double. It counts as an id when it is whole: 3.0
    // gives 3, while 3.5 is cut to 3, differs from the original and is refused.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        ok = d == double(int(d));
        id = int(d);
    } else {
        id = v.toInt(&ok);
    }
    if (!ok)
        return;
    const PaperTypeRow *row = findPaperType(id);
    if (!row)
        return;
    // Set directly from the row, not through chooseCategory, which would clear the module and emit
    // an extra signal.
    m_category = row->catName;
    m_moduleId = row->id;
    emit selectionChanged();
}

void FeedbackPageState::chooseCategory(const QString &category)
{
    if (category == m_category || !m_categories.contains(category))
        return;
    m_category = category;
    // The old module belongs to the old category. With 0, sendFeedback refuses until a module is
    // chosen again.
    m_moduleId = 0;
    emit selectionChanged();
}

void FeedbackPageState::chooseModule(int id)
{
    const PaperTypeRow *row = findPaperType(id);
    // A module of another category is refused, which keeps the pair consistent.
    if (!row || row->catName != m_category || m_moduleId == id)
        return;
    m_moduleId = id;
    emit selectionChanged();
}

void FeedbackPageState::appendPicture(const QString &path) { m_pictures.append(path); }

void FeedbackPageState::removePicture(int index) { m_pictures.remove(index); }

void FeedbackPageState::addPicture()
{
    // pick() makes the same checks, but here they also hold back pickRequested when the list is
    // full.
    if (m_pictures.picking() || !canAddPicture())
        return;
    if (!service().hasPicker()) {
        emit pickRequested();
        return;
    }
    // The lambda holds its own share of the service, so the picker can finish after the page is
    // gone.
    m_pictures.pick([s = m_context.get(this).feedback] { return s->pick(); });
}

void FeedbackPageState::acceptPickedFile(const QUrl &file)
{
    // A bare path without a scheme is not a local-file URL, so its text is used as the path.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty() || !QFile::exists(path)) {
        ToastManager::show(QStringLiteral("图片选取失败"));
        return;
    }
    appendPicture(path);
}

void FeedbackPageState::setSending(bool on)
{
    if (m_sending == on)
        return;
    m_sending = on;
    emit sendingChanged();
}

void FeedbackPageState::submit()
{
    if (!m_sending)
        Unawaited::start(sendFeedback(), QStringLiteral("Feedback"), QStringLiteral("网络异常，请重试"));
}

QCoro::Task<bool> FeedbackPageState::sendFeedback()
{
    if (m_sending)
        co_return false;
    if (m_moduleId == 0) {
        ToastManager::show(QStringLiteral("请选择功能模块"));
        co_return false;
    }
    if (m_category.isEmpty()) {
        ToastManager::show(QStringLiteral("请选择问题分类"));
        co_return false;
    }
    const PaperTypeRow *row = findPaperType(m_moduleId);
    if (!row) {
        ToastManager::show(QStringLiteral("请选择功能模块"));
        co_return false;
    }
    // Held for the send: the page may be gone before it completes.
    const std::shared_ptr<FeedbackService> feedback = m_context.get(this).feedback;
    // Read before the first suspension, so the report names the question that was current at the
    // submit, not a later one.
    const std::optional<qint64> questionId = service().currentQuestion();

    // Turns null if the page is destroyed during the await.
    QPointer<FeedbackPageState> self(this);
    bool accepted = false;
    {
        LoadingGuard loading(QStringLiteral("正在反馈\n请稍候…"));
        int failed = -1;
        const std::optional<QString> images = m_pictures.text(&failed);
        if (!images) {
            // Ends the loading display before the toast; otherwise the guard would last until the
            // coroutine returns.
            loading.release();
            // failed counts from 0, the message from 1: index 0 is shown as picture 1.
            ToastManager::show(QStringLiteral("第%1张图片无法读取，请删除后重新上传").arg(failed + 1));
            co_return false;
        }
        // Nothing is awaited between the check of m_sending and this line, so a second call cannot
        // slip in between.
        setSending(true);
        const QString message = m_description;
        const QString type = row->label;
        try {
            // No temporary lives inside the co_await.
            auto task = feedback->send(json::s(*images), message, questionId, type, QString());
            accepted = co_await std::move(task);
        } catch (const std::exception &e) {
            qDebug() << "Error sending feedback: " << e.what();
            accepted = false;
        }
    }
    // With the page gone, just the result is returned: leave() would go back from whatever page is
    // shown now.
    if (!self)
        co_return accepted;
    setSending(false);
    emit submitted(accepted);
    if (accepted) {
        // From here on just locals are used, so a handler of submitted may already have destroyed
        // the page.
        feedback->leave();
        ToastManager::show(QStringLiteral("您的问题已反馈"));
    }
    co_return accepted;
}
