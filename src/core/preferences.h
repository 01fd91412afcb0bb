#pragma once
// The persistent key-value preferences store: texts, integers, booleans and text lists.
// One JSON file, rewritten atomically on every change and readable by its owner only.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <variant>

class Preferences : public QObject
{
    Q_OBJECT
public:
    using Value = std::variant<QString, qint64, bool, QStringList>;

    explicit Preferences(const QString &filePath, QObject *parent = nullptr);
    // Waits for the writes handed to the writer.
    ~Preferences() override;

    // The store of this process (AppPaths::dataDir()/preferences.json), opened on first use.
    static Preferences &shared();
    // Drops the shared store so the next shared() reopens it (tests that change AppPaths).
    static void resetShared();

    QString filePath() const { return m_path; }

    bool contains(const QString &key) const;
    // nullopt when the key is missing or holds another type.
    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    // Each write is on disk when it returns; false when the file could not be written
    // (the value is kept in memory all the same).
    bool setString(const QString &key, const QString &value);
    bool setInt(const QString &key, qint64 value);
    bool setBool(const QString &key, bool value);
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);
    QStringList keys() const;

    // As setStringList, for a caller that must not wait for the disk: the value reads back at
    // once, and the file is rewritten by the store's one writer thread, after every write made
    // before it and before any made after it. A failed write is logged and reported by flush().
    void setStringListLater(const QString &key, const QStringList &value);
    // Waits until the file holds every write made so far; false when a write handed to the
    // writer since the last flush failed.
    bool flush();

signals:
    void changed(const QString &key);

private:
    bool set(const QString &key, Value value);
    bool save();
    void load();
    static QByteArray serialised(const std::map<QString, Value> &values);
    static bool writeFile(const QString &path, const QByteArray &bytes);

    QString m_path;
    std::map<QString, Value> m_values;
    std::shared_ptr<std::atomic<bool>> m_laterFailed = std::make_shared<std::atomic<bool>>(false);
    QThreadPool m_writer;
};
