#pragma once
// The home page around its dashboard: the countdown to the exam and the exam selector under
// the exam title.
#include "app/startup/app_context.h"
#include "core/account/user_provider.h"

#include <QDateTime>
#include <QObject>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class HomePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The digits of the days left, one tile each; empty when no countdown is shown. Read when
    // the page is built.
    Q_PROPERTY(QStringList countdownDigits READ countdownDigits CONSTANT)

public:
    // QML's: everything below from the engine's context.
    explicit HomePageState(QObject *parent = nullptr);
    // context: the user's exam calendar and its "now" (users) for the countdown, and the dialog
    // layer the exam selector opens in.
    explicit HomePageState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    // Worked out on the first read (the page's build) and kept.
    QStringList countdownDigits() const;

    // Whole days from today's midnight to the exam day; none without a calendar, without a
    // known date or when the day has passed.
    static std::optional<int> countdownDays(const std::optional<ExamCalendarData> &calendar, const QDateTime &now);
    static QStringList digitsOf(std::optional<int> days);

    // Opens the exam selector under anchor.
    Q_INVOKABLE void openExamSelector(QQuickItem *anchor);

    static QString selectorTag(); // "exam_selector_attach"

private:
    AppContextLink m_context;
    mutable std::optional<QStringList> m_digits;
};

// The exam selector's card: the exam groups and the switch.
class ExamSelectorState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // [{"name", "exams": [{"id", "title", "current"}]}] in group order.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY groupsChanged)

public:
    // QML's: everything below from the engine's context.
    explicit ExamSelectorState(QObject *parent = nullptr);
    // context: the switch started by a chip (exams; the application's starts
    // AppController.changeExam), the exam lists and the current exam (appState) and the dialog
    // layer that closes the selector.
    explicit ExamSelectorState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    QVariantList groups() const;
    // A chip: closes the selector and switches when the exam is not the current one.
    Q_INVOKABLE void choose(int examId);

    // A selector QML makes follows the exam lists from here, once its engine is known.
    void classBegin() override;
    void componentComplete() override {}

signals:
    void groupsChanged();

private:
    void follow(const AppContext &context);

    AppContextLink m_context;
};
