/*
 * Turns the stored high-frequency sets of a category into card figures. read takes the preference
 * list and decodes each text into an entry; load then fetches the run record under the entry's
 * uuid and figures combines the two. The uuid is thus the link between a set and its progress, and
 * replaceUuid swaps it in the stored text. An entry's position in the stored list ties the card,
 * its label and a later replacement together.
 */
#include "catalogue/papers/quality_cards.h"

#include "bank/file/bank_pref_keys.h"
#include "core/json.h"
#include "core/preferences.h"
#include "practice/run/resume_keys.h"
#include "progress/stores/paper_database.h"

#include <QDebug>

namespace {

// Accepts the forms an id may take in the JSON: 12, 12.0 and " 12 " all give 12, while 12.5,
// "12a", an empty text, a boolean or null give none.
std::optional<qint64> idOf(const Json &v)
{
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (d == double(qint64(d)))
            return qint64(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        bool ok = false;
        // ok turns false for a number too large for 64 bits as well, so such a text is refused and
        // not cut down.
        const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<Json> parseObject(const QString &text)
{
    // Bounded as every text from outside is (json::parse), so that the map can be copied.
    std::optional<Json> j = json::parse(text);
    if (!j || !j->is_object())
        return std::nullopt;
    return j;
}

} // namespace

QString QualityCards::listKey(qint64 categoryId)
{
    return BankPrefKeys::qualitySets(categoryId);
}

QString QualityCards::resumeKey(const QString &uuid)
{
    return ResumeKeys::quality(uuid);
}

std::optional<QualityEntry> QualityCards::decode(const QString &text, int position)
{
    const auto j = parseObject(text);
    if (!j)
        return std::nullopt;
    const auto uuid = j->find("uuid");
    const auto ids = j->find("ids");
    if (uuid == j->end() || !uuid->is_string() || uuid->get<std::string>().empty() || ids == j->end()
        || !ids->is_array())
        return std::nullopt;
    QualityEntry set;
    set.position = position;
    set.uuid = QString::fromStdString(uuid->get<std::string>());
    for (const auto &v : *ids) {
        const auto id = idOf(v);
        // One unreadable id rejects the whole entry, so a set is never shown with fewer questions
        // than were stored. An empty array passes and gives a set without ids.
        if (!id)
            return std::nullopt;
        set.ids.append(*id);
    }
    return set;
}

QList<QualityEntry> QualityCards::read(const Preferences &prefs, qint64 categoryId)
{
    QList<QualityEntry> sets;
    const QStringList entries = prefs.getStringList(listKey(categoryId)).value_or(QStringList());
    for (int i = 0; i < entries.size(); ++i) {
        // The position is the index in the stored list, not in the result. If the second of three
        // entries is unreadable, the others keep positions 0 and 2, and replaceUuid still reaches
        // the right text.
        if (auto set = decode(entries.at(i), i))
            sets.append(*set);
        else
            qWarning().noquote() << "high-frequency set" << i + 1 << "of category" << categoryId << "is unreadable, skipped";
    }
    return sets;
}

QualityData QualityCards::figures(const QualityEntry &set, const std::optional<Paper> &record)
{
    QualityData d;
    d.position = set.position;
    d.title = QStringLiteral("高频100题");
    d.label = QStringLiteral("试卷") + QString::number(set.position + 1);
    d.ids = set.ids;
    d.uuid = set.uuid;
    if (record) {
        // A record written without its total (a partial edit) falls back to the set's size.
        d.total = record->total > 0 ? record->total : set.ids.size();
        // With 60 right and 15 wrong, done is 75 and correct is 60.
        d.done = record->success + record->error;
        d.correct = record->success;
    } else {
        d.total = set.ids.size();
    }
    return d;
}

QCoro::Task<QualityData> QualityCards::load(QualityEntry set)
{
    auto read = PaperDatabase::getWithUuid(set.uuid);
    const std::optional<Paper> record = co_await std::move(read);
    co_return figures(set, record);
}

// Edits the raw stored texts and not the result of read, so entries that cannot be decoded stay in
// the list untouched. The caller passes the uuid it last saw as from; a mismatch means the list
// has changed since, and the entry at that position is left alone.
bool QualityCards::replaceUuid(Preferences &prefs, qint64 categoryId, int position, const QString &from,
                              const QString &to)
{
    QStringList entries = prefs.getStringList(listKey(categoryId)).value_or(QStringList());
    if (position < 0 || position >= entries.size())
        return false;
    auto j = parseObject(entries.at(position));
    // contains has to come before the [] access, which on a non-const JSON object would insert a
    // null under a missing key.
    if (!j || !j->contains("uuid") || !(*j)["uuid"].is_string()
        || QString::fromStdString((*j)["uuid"].get<std::string>()) != from)
        return false;
    (*j)["uuid"] = to.toStdString();
    entries[position] = QString::fromStdString(j->dump());
    prefs.setStringList(listKey(categoryId), entries);
    return true;
}
