/*
 * Keeps typed values in a map in memory and mirrors the whole map to one JSON file. The
 * constructor loads the file. After that, getters read the map alone, while a change updates the
 * map, writes the file and emits changed(). Ordinary setters write on the calling thread after
 * waiting for the writer pool; setStringListLater() hands a snapshot to the pool's single thread
 * instead. That wait keeps an older snapshot from landing on top of a newer file. Failures of the
 * pool's writes come back through a shared flag, which flush() reads and clears.
 */
#include "core/preferences.h"

#include "core/json.h"
#include "core/paths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <memory>

namespace {
std::unique_ptr<Preferences> &sharedSlot()
{
    static std::unique_ptr<Preferences> p;
    return p;
}
} // namespace

Preferences::Preferences(const QString &filePath, QObject *parent) : QObject(parent), m_path(filePath)
{
    m_writer.setMaxThreadCount(1); // one writer: the writes reach the file in the order they were made
    load();
}

Preferences::~Preferences() { m_writer.waitForDone(); }

Preferences &Preferences::shared()
{
    auto &p = sharedSlot();
    if (!p)
        p = std::make_unique<Preferences>(AppPaths::dataDir() + QStringLiteral("/preferences.json"));
    return *p;
}

// Destroying the store waits for its pending writes, so a store reopened on the same file loads
// their result.
void Preferences::resetShared() { sharedSlot().reset(); }

void Preferences::load()
{
    m_values.clear();
    QFile f(m_path);
    // A file that does not exist yet is the normal first start, so it is not logged.
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug() << "Preferences unreadable, starting from defaults:" << m_path;
        return;
    }
    auto doc = json::parse(f.readAll());
    if (!doc || !doc->is_object()) {
        qDebug() << "Preferences damaged, starting from defaults:" << m_path;
        return;
    }
    // Stored form: {"key": {"t": "s"|"i"|"b"|"l", "v": value}}
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        const Json &e = it.value();
        const Json *t = json::find(e, "t");
        const Json *v = json::find(e, "v");
        if (!t || !v || !t->is_string())
            continue;
        QString key = json::q(it.key());
        std::string type = t->get<std::string>();
        // The tag and the JSON type must agree, otherwise the entry is left out of the map: {"t":
        // "i", "v": "7"} is not read as 7.
        if (type == "s" && v->is_string())
            m_values[key] = json::q(v->get<std::string>());
        else if (type == "i" && v->is_number_integer())
            m_values[key] = qint64(v->get<long long>());
        else if (type == "b" && v->is_boolean())
            m_values[key] = v->get<bool>();
        else if (type == "l" && v->is_array()) {
            // Elements that are not texts are dropped and the rest keep their order: ["a", 3, "b"]
            // loads as a, b.
            QStringList list;
            for (const auto &x : *v)
                if (x.is_string())
                    list << json::q(x.get<std::string>());
            m_values[key] = list;
        }
    }
}

QByteArray Preferences::serialised(const std::map<QString, Value> &values)
{
    Json doc = Json::object();
    for (const auto &[key, value] : values) {
        Json e = Json::object();
        // Each alternative of Value gets the tag that load() expects, so a qint64 42 under "n"
        // becomes {"n": {"t": "i", "v": 42}}. The last branch takes whatever is not text, integer
        // or boolean; a new alternative in Value needs its own branch here and in load().
        std::visit(
            [&](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>) {
                    e["t"] = "s";
                    e["v"] = json::s(v);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    e["t"] = "i";
                    e["v"] = static_cast<long long>(v);
                } else if constexpr (std::is_same_v<T, bool>) {
                    e["t"] = "b";
                    e["v"] = v;
                } else {
                    e["t"] = "l";
                    Json arr = Json::array();
                    for (const auto &x : v)
                        arr.push_back(json::s(x));
                    e["v"] = arr;
                }
            },
            value);
        doc[json::s(key)] = e;
    }
    return json::dump(doc);
}

bool Preferences::writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The bytes go to a temporary file that replaces the old one on commit(), so a failure before
    // that leaves the old file whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qDebug() << "Preferences could not be written:" << path;
        return false;
    }
    // Set before the content is written, so that the temporary file does not hold it with wider
    // permissions.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write (a full disk, a file-size limit) must never be committed over the old file.
    if (f.write(bytes) != bytes.size() || !f.flush() || f.error() != QFileDevice::NoError || f.size() != bytes.size()) {
        // After cancelWriting(), commit() discards the temporary file instead of renaming it.
        f.cancelWriting();
        f.commit();
        qDebug() << "Preferences could not be written:" << path;
        return false;
    }
    if (!f.commit()) {
        qDebug() << "Preferences could not be written:" << path;
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool Preferences::save()
{
    // After every write handed to the writer, so that the file never goes back to an older
    // state; this one holds their values too, so a failure of theirs is over once it is written.
    m_writer.waitForDone();
    m_laterFailed->store(false);
    return writeFile(m_path, serialised(m_values));
}

bool Preferences::flush()
{
    m_writer.waitForDone();
    // Reading and clearing in one step reports a failure once: the next flush() returns true
    // unless another queued write has failed since.
    return !m_laterFailed->exchange(false);
}

void Preferences::setStringListLater(const QString &key, const QStringList &value)
{
    m_values[key] = value;
    // The whole store as it is now (its texts are shared, not copied), written in turn after the
    // writes handed over before it.
    m_writer.start([path = m_path, values = m_values, failed = m_laterFailed] {
        // The task uses its own copies and the shared flag, not the store itself, so the caller
        // may go on changing m_values while it runs.
        if (!writeFile(path, serialised(values)))
            failed->store(true);
    });
    // Sent without waiting for the write, so a receiver can read the new value but cannot assume
    // that it is on disk.
    emit changed(key);
}

bool Preferences::contains(const QString &key) const { return m_values.count(key) > 0; }

// The lookup behind the four typed getters. Nothing is converted: a key that holds the qint64 1
// gives nullopt to getBool().
template <typename T>
static std::optional<T> typed(const std::map<QString, Preferences::Value> &m, const QString &key)
{
    auto it = m.find(key);
    if (it == m.end())
        return std::nullopt;
    if (auto p = std::get_if<T>(&it->second))
        return *p;
    return std::nullopt;
}

std::optional<QString> Preferences::getString(const QString &key) const { return typed<QString>(m_values, key); }
std::optional<qint64> Preferences::getInt(const QString &key) const { return typed<qint64>(m_values, key); }
std::optional<bool> Preferences::getBool(const QString &key) const { return typed<bool>(m_values, key); }
std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    return typed<QStringList>(m_values, key);
}

bool Preferences::set(const QString &key, Value value)
{
    m_values[key] = std::move(value);
    bool ok = save();
    // Sent after the write attempt, even when that failed, because the value in memory has changed
    // either way.
    emit changed(key);
    return ok;
}

bool Preferences::setString(const QString &key, const QString &value) { return set(key, value); }
bool Preferences::setInt(const QString &key, qint64 value) { return set(key, value); }
bool Preferences::setBool(const QString &key, bool value) { return set(key, value); }
bool Preferences::setStringList(const QString &key, const QStringList &value) { return set(key, value); }

bool Preferences::remove(const QString &key)
{
    // Removing a missing key counts as success, with no write and no signal.
    if (!m_values.erase(key))
        return true;
    bool ok = save();
    emit changed(key);
    return ok;
}

QStringList Preferences::keys() const
{
    // The map is ordered by key, so the list comes out sorted.
    QStringList out;
    for (const auto &kv : m_values)
        out << kv.first;
    return out;
}
