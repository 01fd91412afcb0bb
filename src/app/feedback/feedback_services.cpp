// The feedback page's links to the rest of the application.
#include "app/controllers/app_controller.h"
#include "app/controllers/exam_controller.h"
#include "app/feedback/feedback_page_state.h"
#include "core/nav/navigator.h"
#include "core/net/webapi.h"
#include "core/seams/run_in_progress.h"

namespace {

// "qmr_feedback": the report as the service takes it; true when it was accepted.
QCoro::Task<bool> postFeedback(Json images, QString message, std::optional<qint64> questionId, QString type,
                               std::optional<QString> contact)
{
    if (questionId)
        message = QStringLiteral("问题ID[") + QString::number(*questionId) + QStringLiteral("]:") + message;
    Json body = Json::object();
    body["contact"] = contact ? Json(json::s(*contact)) : Json(nullptr);
    const auto &bundle = AppController::instance()->bundleId();
    body["bundleId"] = bundle ? Json(json::s(*bundle)) : Json(nullptr);
    body["message"] = json::s(message);
    body["version"] = "1.0.0";
    body["platform"] = "pc";
    body["type"] = json::s(type);
    body["images"] = std::move(images);
    WebApi api;
    const Reply reply = co_await api.postData(QStringLiteral("qmr_feedback"), std::move(body));
    co_return reply.code == 0;
}

} // namespace

FeedbackPageState::Services FeedbackPageState::defaultServices()
{
    Services s;
    s.send = &postFeedback;
    s.currentQuestion = []() -> std::optional<qint64> {
        RunInProgress *run = ExamController::instance()->currentHandler();
        return run ? run->currentQuestionId() : std::nullopt;
    };
    s.leave = [] { Navigator::instance()->back(); };
    s.currentArguments = [] { return Navigator::instance()->currentArguments(); };
    return s;
}
