// The feedback page's links to the rest of the application.
#include "app/controllers/exam_controller.h"
#include "app/feedback/feedback_page_state.h"
#include "core/account/user_provider.h"
#include "core/nav/navigator.h"
#include "core/seams/run_in_progress.h"

FeedbackPageState::Services FeedbackPageState::defaultServices()
{
    Services s;
    s.send = [](Json images, QString message, std::optional<qint64> questionId, QString type,
                std::optional<QString> contact) {
        return UserProvider::sendFeedBack(std::move(images), std::move(message), questionId, std::move(type),
                                          std::move(contact));
    };
    s.pick = [] { return UserProvider::pickerImageFromGallery(); };
    s.currentQuestion = []() -> std::optional<qint64> {
        RunInProgress *run = ExamController::instance()->currentHandler();
        return run ? run->currentQuestionId() : std::nullopt;
    };
    s.leave = [] { Navigator::instance()->back(); };
    s.currentArguments = [] { return Navigator::instance()->currentArguments(); };
    return s;
}
