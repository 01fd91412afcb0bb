#pragma once
// The cards of the high-frequency sets page, one per readable stored set.
#include "app/catalogue/list_in_place.h"
#include "catalogue/papers/quality_cards.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class QualitySetModel : public InPlaceListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by QualityWidgetState")
public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // "高频100题"
        LabelRole,                    // "试卷N"
        ProgressRole,                 // done / total, 0..1
        CountTextRole,                // "done/total题"
        AccuracyTextRole,             // "正确率：N%"
        StageRole,                    // 0 nothing answered, 1 some answered, 2 finished
        PractiseLabelRole,            // "开始练习" / "继续练习" / "重新练习"
        UuidRole,
    };
    using InPlaceListModel::InPlaceListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_sets.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<QualityData> &sets() const { return m_sets; }
    void reset(QList<QualityData> sets);
    // The same page's sets read again: the cards change in place (a view keeps its place).
    void replaceAll(QList<QualityData> sets) { replaceRows(m_sets, std::move(sets)); }
    // Replaces the card of the stored position, if it is shown.
    void update(const QualityData &set);
    void setUuid(int position, const QString &uuid);

    static int stage(const QualityData &d);
    static QString accuracyText(const QualityData &d);

private:
    int rowOf(int position) const;
    QList<QualityData> m_sets;
};
