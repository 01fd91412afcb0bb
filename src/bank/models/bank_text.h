#pragma once
// A question text (question, analysis or option HTML) that may be prepared only when it is
// first read. It reads like the std::optional<QString> it stands for: none, or a text.
//
// A text read from a bank row keeps the row's UTF-8 bytes; they are decoded, and run through the
// preparations asked for with prepareOnRead(), the first time the text is read. The prepared text
// is kept and shared by every copy: copies may be read from several threads at once (a question
// list built on one thread and shown on another); the preparation runs once. Changing a text
// (assignment, prepareOnRead) is no read and needs the usual exclusive access to that one object.
#include <QString>
#include <optional>
#include <type_traits>
#include <utility>

class BankText
{
public:
    // A preparation: the text it is given, prepared (an HTML clean-up, say).
    using Prepare = QString (*)(const QString &);

    BankText() = default;
    BankText(std::nullopt_t) {}
    BankText(const QString &text) : m_text(text), m_has(true) {}
    BankText(QString &&text) : m_text(std::move(text)), m_has(true) {}
    BankText(const std::optional<QString> &text) : m_text(text.value_or(QString())), m_has(text.has_value()) {}
    // Anything a QString is made from (a literal, a QStringBuilder expression).
    template <typename U, std::enable_if_t<!std::is_same_v<std::decay_t<U>, BankText> &&
                                               !std::is_same_v<std::decay_t<U>, QString> &&
                                               !std::is_same_v<std::decay_t<U>, std::optional<QString>> &&
                                               !std::is_same_v<std::decay_t<U>, std::nullopt_t> &&
                                               std::is_constructible_v<QString, U &&>,
                                           int> = 0>
    BankText(U &&text) : m_text(QString(std::forward<U>(text))), m_has(true)
    {
    }
    BankText(const BankText &other);
    BankText(BankText &&other) noexcept;
    BankText &operator=(const BankText &other);
    BankText &operator=(BankText &&other) noexcept;
    ~BankText();

    // The UTF-8 bytes of a bank row's text, copied; decoded when first read.
    static BankText fromUtf8(const char *data, qsizetype size);

    bool has_value() const { return m_has; }
    explicit operator bool() const { return m_has; }
    // The text, prepared; only when there is one (as with std::optional).
    const QString &operator*() const { return m_lazy ? lazyText() : m_text; }
    const QString *operator->() const { return &**this; }
    // The text; throws std::bad_optional_access when there is none.
    const QString &value() const;
    template <typename U>
    QString value_or(U &&fallback) const
    {
        return m_has ? **this : QString(std::forward<U>(fallback));
    }
    std::optional<QString> toOptional() const { return m_has ? std::optional<QString>(**this) : std::nullopt; }
    void reset() { *this = BankText(); }

    // The text will be run through `prepare` when first read, after the preparations already
    // asked for. No text becomes the empty text, prepared at once.
    void prepareOnRead(Prepare prepare);

    friend bool operator==(const BankText &a, const BankText &b);
    friend bool operator==(const BankText &a, const QString &b) { return a.m_has && *a == b; }
    friend bool operator==(const BankText &a, std::nullopt_t) { return !a.m_has; }

private:
    friend class BankTextStore;
    struct Payload;
    const QString &lazyText() const;

    QString m_text;            // the text, unless it is prepared on first read
    Payload *m_lazy = nullptr; // the shared source and result when it is
    bool m_has = false;
};

// Where the texts of one read (the rows of one statement) keep their bytes: a few large blocks
// shared by the texts made from it, rather than one allocation per text. A block is freed with
// the last text that uses it, so the texts outlive the store; a text kept alone keeps its block.
// One store is used by one thread at a time; the texts it makes are as any other.
class BankTextStore
{
public:
    BankTextStore() = default;
    ~BankTextStore();
    BankTextStore(const BankTextStore &) = delete;
    BankTextStore &operator=(const BankTextStore &) = delete;

    // As BankText::fromUtf8, the copy kept in this store's current block. With `prepare`, as if
    // prepareOnRead(prepare) were called on the text made (a missing text included).
    BankText fromUtf8(const char *data, qsizetype size, BankText::Prepare prepare = nullptr);

    struct Block; // known to BankText's shared parts only

private:
    Block *m_block = nullptr;
    size_t m_used = 0; // bytes of the current block handed out
};
