#pragma once
// The statistics and comments of the analysis panel: loaded from the service once per question
// object of a run, with the user's own stored counts; posting and deleting one's own comments.
// Owned by QuestionItemState, which tells it when it rebuilds and when an answer is judged.
#include "app/question/question_detail.h"
#include "core/reply.h"
#include "progress/stores/result_database.h"

#include <QAbstractListModel>
#include <QSet>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class DiscussionService;
class QuestionItemState;
class QuestionHandler;
struct QuestionListData;

// One row per comment shown, in list order. A long message is shown cut (see shownMessage) until
// its row is expanded.
class CommentListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NicknameRole,
        AvatarRole,
        MessageRole, // the message as shown: cut, or whole once expanded
        TimeRole,
        ProvinceRole,
        OwnRole,
        CutRole,     // the message is longer than its cut form ("展开全文" / "收起" apply)
        ExpandedRole,
    };
    // A message is cut after this many characters or lines.
    static constexpr int cutChars = 300;
    static constexpr int cutLines = 8;
    struct Row
    {
        qint64 id = 0;
        QString nickname;
        QString avatar;   // the picture's image source (an avatar of the service's hosts), else empty
        QString message;  // "--" when none
        QString time;     // relative label, empty without a time
        QString province;
        bool own = false;
        bool operator==(const Row &) const = default;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

    // The message cut to cutChars characters or cutLines lines, followed by "…"; the message
    // itself when it is not longer.
    static QString cutMessage(const QString &message);
    // "展开全文" / "收起" of a row: shows its whole message, or its cut form again. Rows keep
    // their state by comment id while the list is refreshed.
    Q_INVOKABLE void toggleExpanded(int row);

private:
    QList<Row> m_rows;
    QList<QString> m_cut; // cut form per row, empty when the message is short
    QSet<qint64> m_expanded;
};

class QuestionDiscussion : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // The request for the shown question is under way: placeholders.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString selfAnswers READ selfAnswers NOTIFY changed)
    Q_PROPERTY(QString selfWrong READ selfWrong NOTIFY changed)
    Q_PROPERTY(QString allAnswers READ allAnswers NOTIFY changed)
    Q_PROPERTY(QString errorRate READ errorRate NOTIFY changed)
    Q_PROPERTY(CommentListModel *comments READ comments CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // The comment input; emptied when the shown question changes.
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    // A comment is being sent or deleted: further taps do nothing.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    // The service, the stored counts and the dialog are those of the item's context.
    explicit QuestionDiscussion(QuestionItemState *item);

    bool loading() const;
    QString selfAnswers() const;
    QString selfWrong() const;
    QString allAnswers() const;
    QString errorRate() const;
    CommentListModel *comments() { return &m_comments; }
    bool empty() const { return m_comments.rows().isEmpty(); }
    QString input() const { return m_input; }
    void setInput(const QString &text);
    bool busy() const { return m_busy; }

    // "我要评论" with the input's text.
    Q_INVOKABLE void submitComment();
    // "删除" of a comment row: confirmation, then the deletion.
    Q_INVOKABLE void deleteComment(qint64 commentId);

    // From the view: it rebuilt (the panel may have come up), the shown question changed, an
    // answer to the shown question was judged.
    void viewRebuilt(bool panelShown);
    void questionChanged();
    void answerJudged(bool right);

    // Loads comments and statistics of the shown question once (started from the build).
    void loadQuestionDetailIfNeeded();

signals:
    void changed();
    void inputChanged();

private:
    struct Target
    {
        QPointer<QuestionHandler> run;
        int index = -1;
        std::optional<int> sub;
        qint64 dataId = 0;
    };
    Target shownTarget() const;
    // The question object a target names, while its run goes on and it is still there.
    static QuestionListData *resolve(const Target &t);
    bool isShown(const Target &t) const;
    QCoro::Task<void> loadTask(Target target, std::optional<qint64> questionId);
    QCoro::Task<void> submitTask(Target target, QString text);
    QCoro::Task<void> deleteTask(Target target, qint64 commentId);
    void refresh();
    std::optional<StatisticData> shownStatistic() const;

    QuestionItemState *m_item;
    std::shared_ptr<DiscussionService> service() const;
    CommentListModel m_comments;
    QString m_input;
    bool m_busy = false;
    int m_pending = 0;
};
