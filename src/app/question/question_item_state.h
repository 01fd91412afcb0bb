#pragma once
// The state of the question view: the question the run shows (or the shown child of a case
// question), option taps, the hand-over of each answer to the run (which judges and records
// it), the automatic advance the run decides, the arrow keys and the resume positions.
#include "app/question/question_discussion.h"
#include "app/question/question_rules.h"
#include "app/startup/app_context.h"
#include "practice/run/question_handler.h"
#include <QQuickWindow>

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Preferences;

// The options of the shown question, one row each, with the colours of the judgement.
class QuestionOptionModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { LetterRole = Qt::UserRole + 1, TextRole, RichRole, BadgeColorRole, LetterColorRole };
    struct Row
    {
        QString letter;
        QString text;
        bool rich = false;
        QuestionRules::Badge badge;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};

class QuestionItemState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *handler READ handlerObject WRITE setHandlerObject NOTIFY handlerChanged)
    // The window whose arrow keys move between questions (while no text input has the focus).
    Q_PROPERTY(QQuickWindow *keyWindow READ keyWindow WRITE setKeyWindow NOTIFY keyWindowChanged)
    // Bumped on every rebuild; everything below is read again then.
    Q_PROPERTY(int revision READ revision NOTIFY rebuilt)
    // A child of a case question is shown: its material and the tabs "1/3" ...
    Q_PROPERTY(bool showMaterial READ showMaterial NOTIFY rebuilt)
    Q_PROPERTY(QString material READ material NOTIFY rebuilt)
    // [{"label": "1/3", "active": bool}]
    Q_PROPERTY(QVariantList childTabs READ childTabs NOTIFY rebuilt)
    Q_PROPERTY(int currSubIndex READ currSubIndexValue NOTIFY rebuilt)
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY rebuilt)
    Q_PROPERTY(QString stem READ stem NOTIFY rebuilt)
    // "options", "typed" or "none" (a case question without children).
    Q_PROPERTY(QString answerArea READ answerArea NOTIFY rebuilt)
    Q_PROPERTY(QuestionOptionModel *options READ options CONSTANT)
    // Options react to taps (the click cursor is shown only then).
    Q_PROPERTY(bool optionsReact READ optionsReact NOTIFY rebuilt)
    Q_PROPERTY(bool showSubmit READ showSubmit NOTIFY rebuilt)
    // Typed answers: the input while no text is stored, else "我的答案" with the text.
    Q_PROPERTY(bool showInput READ showInput NOTIFY rebuilt)
    Q_PROPERTY(QString myAnswer READ myAnswer NOTIFY rebuilt)
    Q_PROPERTY(bool showSelfJudge READ showSelfJudge NOTIFY rebuilt)
    // The analysis panel and what it shows.
    Q_PROPERTY(bool showAnalysis READ showAnalysis NOTIFY rebuilt)
    Q_PROPERTY(bool showAnswerResult READ showAnswerResult NOTIFY rebuilt)
    Q_PROPERTY(QString referenceAnswer READ referenceAnswer NOTIFY rebuilt)
    Q_PROPERTY(QString userAnswer READ userAnswer NOTIFY rebuilt)
    Q_PROPERTY(bool userAnswerRight READ userAnswerRight NOTIFY rebuilt)
    Q_PROPERTY(QString analysisHtml READ analysisHtml NOTIFY rebuilt)
    Q_PROPERTY(QString topicName READ topicName NOTIFY rebuilt)
    Q_PROPERTY(double difficulty READ difficulty NOTIFY rebuilt)
    // The shuffle table: [{"before": "A", "after": "C"}], letters before the shuffle ascending;
    // empty when the options were not shuffled.
    Q_PROPERTY(QVariantList shuffleColumns READ shuffleColumns NOTIFY rebuilt)
    // The statistics and comments.
    Q_PROPERTY(QuestionDiscussion *discussion READ discussion CONSTANT)

public:
    // QML's: the context of the engine that made the view.
    explicit QuestionItemState(QObject *parent = nullptr);
    // context: the advance pace (timings), the analysis panel's service and the dialog layer (the
    // arrow keys move nothing while a dialog is open).
    explicit QuestionItemState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);
    ~QuestionItemState() override;

    QObject *handlerObject() const;
    void setHandlerObject(QObject *handler);
    QuestionHandler *handler() const { return m_handler; }
    void setHandler(QuestionHandler *handler);
    QQuickWindow *keyWindow() const { return m_window; }
    void setKeyWindow(QQuickWindow *window);

    // Multiplies the 300 ms advance delay in place of the context's pace (tests).
    void setDelayScale(double scale) { m_delayScale = scale; }
    // The context the view and its analysis panel use.
    const AppContext &context() const { return m_context.get(this); }
    // The preferences the resume positions go to (default: the run's own, from its context).
    void setPreferences(Preferences *prefs) { m_prefs = prefs; }
    bool advancePending() const { return m_advance.isActive(); }

    void classBegin() override {}
    void componentComplete() override;

    int revision() const { return m_revision; }
    bool showMaterial() const;
    QString material() const;
    QVariantList childTabs() const;
    std::optional<int> currSubIndex() const { return m_subIndex; }
    int currSubIndexValue() const { return m_subIndex.value_or(-1); }
    QString typeLabel() const;
    QString stem() const;
    QString answerArea() const;
    QuestionOptionModel *options() { return &m_options; }
    bool optionsReact() const;
    bool showSubmit() const;
    bool showInput() const;
    QString myAnswer() const;
    bool showSelfJudge() const;
    bool showAnalysis() const;
    bool showAnswerResult() const;
    QString referenceAnswer() const;
    QString userAnswer() const;
    bool userAnswerRight() const;
    QString analysisHtml() const;
    QString topicName() const;
    double difficulty() const;
    QVariantList shuffleColumns() const;
    QuestionDiscussion *discussion() { return m_discussion; }
    // The index in the run of the question shown (-1 when none).
    int currentRunIndex() const { return m_index; }

    // The question shown and its record (none while the run has no question there).
    const QuestionListData *currQuestion() const;
    QuestionResultData *currResult() const;
    const QuestionListData *parentQuestion() const;
    bool isExamStyle() const;
    bool isRecite() const;

    // Shows the question at the run's current index (a case question on the child given).
    Q_INVOKABLE void changeQuestion(int subIndex = 0);
    // The case question's tab of that child.
    Q_INVOKABLE void selectChild(int subIndex);
    Q_INVOKABLE void tapOption(int row);
    // A tap on an option's row: link is what the option's text has under the pointer; a link
    // is followed (a picture opens) and leaves the option as it is, else the option is tapped.
    Q_INVOKABLE void tapOptionAt(int row, const QString &link);
    // "提交答案" of multiple and indefinite choice.
    Q_INVOKABLE void submitChoice();
    // "提交答案" of a typed answer: stores the text, records nothing.
    Q_INVOKABLE void submitTyped(const QString &text);
    // "已掌握" (true) / "未掌握" (false).
    Q_INVOKABLE void selfJudge(bool mastered);
    // A link of the question HTML: a tapped picture opens the picture viewer.
    Q_INVOKABLE void openLink(const QString &link);
    // The line height of a rich Text: textLineHeight, or 1 where the text shows a picture (the
    // layout applies a proportional line height to a picture's line too, leaving a gap under it).
    Q_INVOKABLE qreal lineHeightFor(const QString &html, qreal textLineHeight) const;
    // Arrow keys: one question back / on, within the run.
    Q_INVOKABLE void stepBack();
    Q_INVOKABLE void stepOn();

    // Hands the answer of the shown question to the run, which judges and records it, and shows
    // what the run decided: checked are the ticked letters of a choice question, mastered the
    // user's own judgement of a typed answer.
    void commitAnswer(int type, std::optional<QStringList> checked, std::optional<bool> mastered = std::nullopt);

signals:
    void handlerChanged();
    void keyWindowChanged();
    void rebuilt();
    // Another question (or another child of the case question) is shown.
    void shownChanged();
    // An answer to a question that is not a case child was committed: the page refreshes.
    void answerCommitted();
    // The automatic advance asks the page for the next question (on the last one: hand-in).
    void nextRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initData();
    void rebuild();
    void rebuildOptions();
    void storeResumePosition();
    void scheduleAdvance(bool child);
    void cancelAdvance();
    bool runEnded() const;
    Preferences &prefs() const;

    AppContextLink m_context;
    QPointer<QuestionHandler> m_handler;
    QPointer<QQuickWindow> m_window;
    Preferences *m_prefs = nullptr;
    QMetaObject::Connection m_indexConnection;
    QMetaObject::Connection m_reciteConnection;
    QMetaObject::Connection m_endConnection;
    bool m_complete = false;
    int m_revision = 0;
    // The question shown: index in the run and, for a case question, the child.
    int m_index = -1;
    std::optional<int> m_subIndex;
    QuestionOptionModel m_options;
    QuestionDiscussion *m_discussion;
    // The automatic advance: one timer, for the question it was started on.
    QTimer m_advance;
    bool m_advanceChild = false;
    int m_advanceIndex = -1;
    std::optional<int> m_advanceSub;
    std::optional<double> m_delayScale;
};
