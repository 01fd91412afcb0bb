#pragma once
// The high-frequency sets of a category as the page shows them: the stored entries of
// "quality_question_ids_" + category id ({"uuid", "ids"} JSON texts, in set order) with the
// figures of each set's run record.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class Preferences;
struct Paper;

struct QualityEntry
{
    int position = 0;       // index of the entry in the stored list
    QString uuid;
    QList<qint64> ids;
};

struct QualityData
{
    int position = 0;       // index of the entry in the stored list ("试卷" + position + 1)
    QString title;          // "高频100题"
    QString label;          // "试卷N"
    qint64 total = 0;
    qint64 done = 0;
    qint64 correct = 0;
    QList<qint64> ids;
    QString uuid;

    bool finished() const { return done >= total; }
    QString runName() const { return title + QLatin1Char('-') + label; }
};

class QualityCards
{
public:
    static QString listKey(qint64 categoryId);   // "quality_question_ids_" + id
    static QString resumeKey(const QString &uuid); // "quality_" + uuid

    // One stored entry; none when it is no {"uuid": text, "ids": [integers or integer texts]}.
    static std::optional<QualityEntry> decode(const QString &text, int position);
    // The readable entries in stored order; unreadable ones are left out (and logged).
    static QList<QualityEntry> read(const Preferences &prefs, qint64 categoryId);

    // What the card shows for a set and its run record (none: never practised).
    static QualityData figures(const QualityEntry &set, const std::optional<Paper> &record);
    // The card of a set, reading its run record from the store.
    static QCoro::Task<QualityData> load(QualityEntry set);

    // Gives the entry at the position, which holds the run id from, the run id to, keeping its
    // ids and key order; false when that entry is gone (nothing is written then).
    static bool replaceUuid(Preferences &prefs, qint64 categoryId, int position, const QString &from,
                            const QString &to);
};
