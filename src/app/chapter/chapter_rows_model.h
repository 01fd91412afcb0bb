#pragma once
// The expandable chapter rows of a list: one row per chapter with its numbers, the practise
// button's label and, for a row with sub-chapters, the model of their rows. Whether a row is
// open lives in the page's view-state store under the row's place ("<scope>/<row>"), so a
// rebuilt list keeps what stood at each place; a row never starts anything itself: tapping
// the practise button, or the line of a row without sub-chapters, emits practiseRequested.
//
// The chapter page shows progress (answered, accuracy, three button labels); the error book
// and the favourites fill the same rows without progress ("练习").
#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

class ViewStateStore;

struct ChapterRow
{
    qint64 chapterId = 0;
    QString name;
    int count = 0;   // questions (or entries)
    int done = 0;    // answered
    int correct = 0; // answered right
    QList<ChapterRow> children;
};

class ChapterRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool showProgress READ showProgress CONSTANT)
    Q_PROPERTY(bool topLevel READ topLevel CONSTANT)

public:
    enum Roles {
        ChapterIdRole = Qt::UserRole + 1,
        NameRole,
        CountRole,
        DoneRole,
        CorrectRole,
        CountTextRole,    // "3/10题" (progress) or "10题"
        AccuracyTextRole, // "正确率：67%", empty without progress
        ButtonTextRole,   // "开始练习" / "继续练习" / "重新练习", or "练习"
        IsCompleteRole,
        HasChildrenRole,  // at least one sub-chapter row
        HideEmptyIconRole,
        TintedRole,
        BoldRole,
        ExpandedRole,
        ChildrenRole,     // ChapterRowsModel* of the sub-chapters, null when none
    };

    struct Config
    {
        bool showProgress = true;
        bool tinted = true;
        bool topLevel = true;   // bold names; a row without children shows the grey plus mark
        QString route;          // the page's route (view-state store)
        QString scope = QStringLiteral("chapters");
    };

    explicit ChapterRowsModel(QObject *parent = nullptr);
    ChapterRowsModel(Config config, ViewStateStore *store, QObject *parent = nullptr);
    ~ChapterRowsModel() override;

    // Where the open flags are kept, and the page route they are kept under (both take effect
    // at the next setRows).
    void setViewStateStore(ViewStateStore *store);
    void setRoute(const QString &route) { m_config.route = route; }
    // Replaces the rows; each row takes its open flag from the store at its place.
    void setRows(QList<ChapterRow> rows);
    const QList<ChapterRow> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    bool showProgress() const { return m_config.showProgress; }
    bool topLevel() const { return m_config.topLevel; }
    ChapterRowsModel *childModel(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool isExpanded(int row) const;
    // A tap on the row line: a row with children opens or closes (stored at its place); any
    // other row asks to practise.
    Q_INVOKABLE void tapRow(int row);
    // The practise button.
    Q_INVOKABLE void practise(int row);

    // Texts of a row.
    static QString countText(bool showProgress, int count, int done);
    static QString accuracyText(int correct, int done);
    static QString buttonText(bool showProgress, int count, int done);

signals:
    void countChanged();
    // Practise the chapter: path is the row index in each level, top first ([3] or [3, 1]).
    void practiseRequested(QList<int> path, qint64 chapterId);

private:
    QString placeOf(int row) const;
    void forwardChild(int row, ChapterRowsModel *child);

    Config m_config;
    QPointer<ViewStateStore> m_store;
    QList<ChapterRow> m_rows;
    QList<bool> m_expanded;
    std::vector<std::unique_ptr<ChapterRowsModel>> m_children;
};
