#pragma once
// The practice run being answered, as the shell sees it: the page frame hands it in,
// the feedback page reads the question shown. The practice layer implements it.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class RunInProgress : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~RunInProgress() override = default;

    // Finishes the run: asks for confirmation while questions are unanswered, otherwise scores
    // it and moves on. With a route the question page is replaced by it, else it goes back.
    // Completes at once, before any dialog is answered.
    virtual QCoro::Task<void> handleSubmit(std::optional<QString> route) = 0;

    // The question id (not the row id) of the question shown, none when there is none.
    virtual std::optional<qint64> currentQuestionId() const = 0;
};
