#include "bank/models/bank_text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

// A block of a BankTextStore: payloads with their bytes, one after another. It counts the live
// payloads in it and the store while the store still fills it.
struct BankTextStore::Block
{
    std::atomic<int> ref{1};
    size_t capacity = 0; // bytes after the header

    static constexpr size_t kSize = 64 * 1024; // a usual block, header included

    char *data() { return reinterpret_cast<char *>(this + 1); }

    static Block *create(size_t capacity)
    {
        void *memory = ::operator new(sizeof(Block) + capacity);
        Block *b = new (memory) Block;
        b->capacity = capacity;
        return b;
    }

    static void release(Block *b)
    {
        if (b && b->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            b->~Block();
            ::operator delete(b);
        }
    }
};

// The shared part of a text prepared on first read. Its source is set when it is made and never
// changed once it is shared; the result is written once, under `once`. The source bytes follow
// the struct in the same allocation, or in the same block of a store.
struct BankText::Payload
{
    std::atomic<int> ref{1};
    std::atomic<bool> done{false};
    std::once_flag once;
    int passes = 0;
    Prepare prepare = nullptr;
    Payload *source = nullptr; // an earlier text whose result this one prepares further, or
    qsizetype bytes = -1;      // UTF-8 bytes stored after the struct, or
    QString text;              // a text given whole until prepared, then the result
    BankTextStore::Block *block = nullptr; // the store's block it lives in, or its own allocation

    const char *data() const { return reinterpret_cast<const char *>(this + 1); }

    // The room a payload with `byteCount` bytes takes in a block, so that the next one is aligned.
    static size_t footprint(qsizetype byteCount)
    {
        const size_t n = sizeof(Payload) + size_t(std::max<qsizetype>(byteCount, 0));
        return (n + alignof(Payload) - 1) & ~(alignof(Payload) - 1);
    }

    static Payload *create(qsizetype byteCount)
    {
        void *memory = ::operator new(sizeof(Payload) + size_t(std::max<qsizetype>(byteCount, 0)));
        return new (memory) Payload;
    }

    static void release(Payload *p)
    {
        while (p && p->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Payload *source = p->source;
            BankTextStore::Block *block = p->block;
            p->~Payload();
            if (block)
                BankTextStore::Block::release(block);
            else
                ::operator delete(p);
            p = source;
        }
    }

    const QString &result()
    {
        std::call_once(once, [this] {
            QString t = source ? source->result() : bytes >= 0 ? QString::fromUtf8(data(), bytes) : text;
            for (int i = 0; i < passes; ++i)
                t = prepare(t);
            text = std::move(t);
            done.store(true, std::memory_order_release);
        });
        return text;
    }
};

BankText::BankText(const BankText &other) : m_text(other.m_text), m_lazy(other.m_lazy), m_has(other.m_has)
{
    if (m_lazy)
        m_lazy->ref.fetch_add(1, std::memory_order_relaxed);
}

BankText::BankText(BankText &&other) noexcept
    : m_text(std::move(other.m_text)), m_lazy(std::exchange(other.m_lazy, nullptr)), m_has(std::exchange(other.m_has, false))
{
}

BankText &BankText::operator=(const BankText &other)
{
    if (this != &other) {
        BankText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

BankText &BankText::operator=(BankText &&other) noexcept
{
    if (this != &other) {
        Payload::release(m_lazy);
        m_text = std::move(other.m_text);
        m_lazy = std::exchange(other.m_lazy, nullptr);
        m_has = std::exchange(other.m_has, false);
    }
    return *this;
}

BankText::~BankText() { Payload::release(m_lazy); }

BankText BankText::fromUtf8(const char *data, qsizetype size)
{
    if (!data || size < 0)
        return BankText(QString::fromUtf8(data, size));
    BankText t;
    t.m_lazy = Payload::create(size);
    t.m_lazy->bytes = size;
    if (size)
        std::memcpy(const_cast<char *>(t.m_lazy->data()), data, size_t(size));
    t.m_has = true;
    return t;
}

const QString &BankText::value() const
{
    if (!m_has)
        throw std::bad_optional_access();
    return **this;
}

const QString &BankText::lazyText() const { return m_lazy->result(); }

void BankText::prepareOnRead(Prepare prepare)
{
    if (!m_has) {
        m_text = prepare(QString());
        m_has = true;
        return;
    }
    if (m_lazy && m_lazy->ref.load(std::memory_order_acquire) == 1 && !m_lazy->done.load(std::memory_order_acquire) &&
        (!m_lazy->prepare || m_lazy->prepare == prepare)) {
        // Held by this text alone and not read yet: one more pass on the same source.
        m_lazy->prepare = prepare;
        ++m_lazy->passes;
        return;
    }
    Payload *p = Payload::create(0);
    p->prepare = prepare;
    p->passes = 1;
    if (m_lazy)
        p->source = std::exchange(m_lazy, nullptr); // this text's share moves to the new one
    else
        p->text = std::exchange(m_text, QString());
    m_lazy = p;
}

bool operator==(const BankText &a, const BankText &b)
{
    if (a.m_has != b.m_has)
        return false;
    if (!a.m_has || (a.m_lazy && a.m_lazy == b.m_lazy))
        return true;
    return *a == *b;
}

BankTextStore::~BankTextStore() { Block::release(m_block); }

BankText BankTextStore::fromUtf8(const char *data, qsizetype size, BankText::Prepare prepare)
{
    if (!data || size < 0) {
        BankText t = BankText::fromUtf8(data, size);
        if (prepare)
            t.prepareOnRead(prepare);
        return t;
    }
    const size_t need = BankText::Payload::footprint(size);
    if (!m_block || m_block->capacity - m_used < need) {
        Block::release(m_block); // the texts in it keep it
        m_block = Block::create(std::max(need, Block::kSize - sizeof(Block)));
        m_used = 0;
    }
    void *at = m_block->data() + m_used;
    m_used += need;
    m_block->ref.fetch_add(1, std::memory_order_relaxed);
    BankText t;
    t.m_lazy = new (at) BankText::Payload;
    t.m_lazy->block = m_block;
    t.m_lazy->bytes = size;
    if (prepare) {
        t.m_lazy->prepare = prepare;
        t.m_lazy->passes = 1;
    }
    if (size)
        std::memcpy(const_cast<char *>(t.m_lazy->data()), data, size_t(size));
    t.m_has = true;
    return t;
}
