#pragma once
// A reply's body read into a reply map: the JSON parse, which can hand the elements of one map's
// arrays to a receiver as they complete instead of building them into the tree (a pull of tens of
// megabytes is never held twice), and the reading of "code", "msg" and "data" out of it.
#include "core/json.h"
#include "core/reply.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The elements of the arrays inside one map of a reply's body, handed over one by one while the
// body is decoded instead of being kept in the reply: a pull of a hundred thousand rows can be
// written while the rest of it is still being read, and is never held whole.
struct ReplyStream
{
    // The keys leading from the body to the map, e.g. {"data", "update_data"}.
    std::vector<std::string> path;
    // Called with each element of each array value of that map, in order, and the array's key;
    // on the thread that decodes the body (a worker for a large one), before the reply's code is
    // known, so the receiver keeps nothing until the reply is answered. The arrays stay in the
    // reply, empty. A throw fails the reply as a failure on this side (-4).
    std::function<void(const std::string &key, Json element)> element;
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

} // namespace ReplyDecoding
