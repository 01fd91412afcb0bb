#pragma once
// A reply's body read into a reply map: the JSON parse, which can hand the elements of one map's
// arrays to a receiver as they complete instead of building them into the tree (a pull of tens of
// megabytes is never held twice), and the reading of "code", "msg" and "data" out of it.
#include "core/json.h"
#include "core/json_reader.h"
#include "core/reply.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The elements of the arrays inside one map of a reply's body, handed over one by one while the
// body is decoded instead of being kept in the reply: a pull of a hundred thousand rows can be
// written while the rest of it is still being read, and is never held whole.
//
// path: the keys leading from the body to the map, e.g. {"data", "update_data"}. element: called
// with each element of each array value of that map, in order, and the array's key; on the
// thread that decodes the body (a worker for a large one), before the reply's code is known, so
// the receiver keeps nothing until the reply is answered. The arrays stay in the reply, empty. A
// throw fails the reply as a failure on this side (-4).
struct ReplyStream : JsonReader::Streamed
{
    // Called when an exchange that already handed elements over failed and is sent again: the
    // receiver drops every element it took, as the next attempt hands them all over anew. Never
    // called while element runs. Null: nothing to drop.
    std::function<void()> restart;
};

// A reply's body on its way from the thread that reads it to the thread that decodes it, piece
// by piece as it arrives. The reader pushes pieces and then closes the feed (the body is whole)
// or aborts it (the exchange failed); the decoder takes the pieces in order, waiting for the next
// one, until the feed is closed or aborted and empty. Pieces pushed after the decoder has
// stopped are dropped at once.
//
// The reader asks wantsMore() before it reads on: once the pieces waiting hold heldBytes or more,
// it reads no further (the transport then holds the rest back), and the wake it set is called as
// soon as the decoder took them under half of that, or stopped.
class ReplyFeed
{
public:
    explicit ReplyFeed(qsizetype heldBytes = std::numeric_limits<qsizetype>::max()) : m_heldBytes(heldBytes) {}

    void push(QByteArray piece);
    bool wantsMore();
    // Called on the decoder's thread with the feed locked: it may only post to the reader. Cleared
    // by setting an empty one, which waits for a call in progress.
    void setWake(std::function<void()> wake);
    void close();
    void abort();

    // The decoder's side: the next piece, waiting for it; nullopt once no more will come.
    std::optional<QByteArray> next();
    // The decoder stopped reading (it ended, or failed before the end).
    void stopped();
    // The feed ended by abort() rather than close().
    bool aborted() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<QByteArray> m_pieces;
    qsizetype m_heldBytes;
    qsizetype m_bytes = 0;   // in m_pieces
    bool m_holding = false;  // wantsMore() said no, the wake is owed
    std::function<void()> m_wake;
    bool m_closed = false;
    bool m_aborted = false;
    bool m_stopped = false;
};

namespace ReplyDecoding {

// The body decoded into a reply map, or the kind of failure and its text.
struct Decoded
{
    enum Failure { None, Decode, Malformed, Client };
    std::optional<Reply> reply;
    Failure failure = None;
    QString error;
};

// contentType is the reply's Content-Type header; a body that is not JSON, is empty, is no object
// or names no "code" fails as Malformed, one that does not parse as Decode, and a throw of the
// stream's receiver as Client. An own-service body's "data" is moved into Reply::data (raw keeps
// the other keys); a partner body stays whole in raw, with a copy of its "data".
Decoded decode(const QByteArray &contentType, const QByteArray &body, bool ownService,
               const ReplyStream *stream = nullptr);

// The same, for a JSON body read from the feed as it arrives (the content type was checked by the
// reader): the stream gets each element as soon as its last byte came in. What came before an
// abort is still read (and its elements handed over), but an aborted feed always fails as Decode;
// the reader's own outcome says what went wrong.
Decoded decode(ReplyFeed &feed, bool ownService, const ReplyStream *stream = nullptr);

} // namespace ReplyDecoding
