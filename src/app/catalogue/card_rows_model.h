#pragma once
// The cards of two sections laid out in rows, for a list view that builds only the rows on
// screen: the rows of the first section, one heading row, then the rows of the second. Each
// row hands its cards over as maps of the source model's roles, plus "row", the card's row in
// its source. However many cards the sources hold, a view of this model makes only the cards
// of the rows it shows.
#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class CardRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *first READ first WRITE setFirst NOTIFY sourcesChanged)
    Q_PROPERTY(QAbstractItemModel *second READ second WRITE setSecond NOTIFY sourcesChanged)
    // Cards to a row, one at least.
    Q_PROPERTY(int perRow READ perRow WRITE setPerRow NOTIFY perRowChanged)
    // The cards in each source.
    Q_PROPERTY(int firstCount READ firstCount NOTIFY countsChanged)
    Q_PROPERTY(int secondCount READ secondCount NOTIFY countsChanged)

public:
    enum Role {
        HeadingRole = Qt::UserRole + 1, // the heading row between the sections
        SectionRole,                    // 0: first, 1: second (the heading: 1)
        CardsRole,                      // QVariantList of QVariantMap, empty for the heading
    };
    using QAbstractListModel::QAbstractListModel;

    QAbstractItemModel *first() const { return m_first; }
    QAbstractItemModel *second() const { return m_second; }
    void setFirst(QAbstractItemModel *model) { setSource(m_first, model); }
    void setSecond(QAbstractItemModel *model) { setSource(m_second, model); }
    int perRow() const { return m_perRow; }
    void setPerRow(int n);
    int firstCount() const { return count(m_first); }
    int secondCount() const { return count(m_second); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourcesChanged();
    void perRowChanged();
    void countsChanged();

private:
    void setSource(QPointer<QAbstractItemModel> &slot, QAbstractItemModel *model);
    void rebuild();
    void sourceDataChanged(const QAbstractItemModel *source, const QModelIndex &from, const QModelIndex &to);
    static int count(const QAbstractItemModel *model) { return model ? model->rowCount() : 0; }
    int rowsOf(int cards) const { return (cards + m_perRow - 1) / m_perRow; }
    // The rows the sources' cards make now (rowCount() is what the views were told).
    int computedRows() const;
    // The row where a source's rows start.
    int firstRowOf(const QAbstractItemModel *source) const;

    QPointer<QAbstractItemModel> m_first;
    QPointer<QAbstractItemModel> m_second;
    int m_perRow = 1;
    int m_rows = 1; // the heading alone
};
