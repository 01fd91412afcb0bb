// The feedback page's links to the rest of the application.
#include "app/controllers/exam_controller.h"
#include "app/feedback/feedback_page_state.h"
#include "app/startup/app_seams.h"
#include "core/account/user_provider.h"
#include "core/nav/navigator.h"
#include "core/seams/run_in_progress.h"

namespace {

// Forwards the page's requests to the application-wide objects. It stores nothing, so the current
// question and the route arguments are looked up anew at each call.
class ApplicationFeedback final : public FeedbackService
{
public:
    QCoro::Task<bool> send(Json images, QString message, std::optional<qint64> questionId, QString type,
                           std::optional<QString> contact) override
    {
        return UserProvider::sendFeedBack(std::move(images), std::move(message), questionId, std::move(type),
                                          std::move(contact));
    }
    QCoro::Task<std::optional<QString>> pick() override { return UserProvider::pickerImageFromGallery(); }
    std::optional<qint64> currentQuestion() const override
    {
        // The handler is null when no run is in progress; the report then carries no question id.
        RunInProgress *run = ExamController::instance()->currentHandler();
        return run ? run->currentQuestionId() : std::nullopt;
    }
    void leave() override { Navigator::instance()->back(); }
    QVariantMap currentArguments() const override { return Navigator::instance()->currentArguments(); }
};

} // namespace

// Each call makes a separate object, which is enough because the class has no state; the page's
// tasks keep it alive through their shared pointers.
std::shared_ptr<FeedbackService> FeedbackPageState::applicationService()
{
    return std::make_shared<ApplicationFeedback>();
}
