#pragma once

// The wire protocol between the sync client and the sync server: JSON over
// HTTPS on one port. Both sides include this header so they cannot drift.
//
// Every request carries the protocol version in the header below; the server
// refuses any other version with the error "unsupported_protocol".
//
//   POST /auth/register  {"user","password"}      -> session
//   POST /auth/login     {"user","password"}      -> session
//   POST /auth/refresh   {"refresh_token"}        -> session
//     session: {"identity","user","access_token","refresh_token","expires_in"}
//
//   Database endpoints, "Authorization: Bearer <access_token>"; <owner> is
//   "~" (the token's own user) or that user's identity:
//   POST /realms/<owner>/<name>/push
//     {"client": id, "changesets": [{"seq": n, "ops": [...]}, ...]}
//     -> {"acked": highest seq now stored for that client, "version": v}
//     A "create" or "set" may carry "as_of": the version of the history its values were read
//     against (a recovery's upload). The server then writes only the fields that no changeset
//     after that version wrote, and stores the instruction without "as_of" (as a "set" of those
//     fields when the record exists by then). A "list_append" or "list_remove" with "as_of" is
//     dropped when a changeset after that version placed or removed the entry.
//     A "create" or "set" may name, per field, the write each value first came from ("origins":
//     {field: "<client id>:<seq>"}), when it sends values again under a new id, and the writes
//     each value is newer than ("replaces": {field: "<origin> <origin> ..."}); both are kept in
//     the history. A recovery's value is written over a later value sent again from one of those;
//     a change that the field's value on the server names among the writes it replaces writes
//     nothing there. A change that a stored value names as the write it came from ("origins")
//     is as old as the first version that named it: its "set" and list instructions are taken
//     as "as_of" that version.
//     A recovery's upload may hold {"op": "seen", "clients": {"<client id>": seq, ...}}: per
//     client id, the highest seq whose change the recovering copy's records reflect (at most
//     maxSeenClients ids). A change that it names so (by the id and seq it was first made under)
//     and that comes after it is older than that changeset's writes: it is taken as "as_of" the
//     version before. Kept in the history; it writes no record.
//     A changeset may carry "origin": {"client", "seq"}, the id and seq it was first made
//     under (a client that started anew sends its unsent changes under its new id). One whose
//     origin with the same instructions is stored already is acknowledged and not applied again.
//     One with "reused": true was made under a number its client gave to another change before
//     its local copy went back: it is none of the changes a recovery saw or sent again under that
//     number, and is taken as made when it comes.
//   GET  /realms/<owner>/<name>/changes?after=<version>&wait=<ms>[&base=<client>:<seq>]
//     -> {"version": v, "more": bool, "base": {"client", "seq"},
//         "changesets": [{"version","client","seq","origin"?,"ops"}, ...]}
//     "base" (absent after version 0) names the changeset at version "after": a client that
//     applied another one there sees that the history was replaced (a server restored from an
//     earlier copy and passed that version again since, or brought back to it). A pull that
//     names the changeset it applied there is answered at once, without waiting, when the
//     server's is another ("base" is at most 128 characters).
//
// Errors: a non-2xx status with {"error": code, "message": text}; 429 and
// 503 carry "Retry-After" in seconds.
//
// A push is refused whole, writing nothing, when an instruction names a
// class, field or list the served schema lacks or holds a value of the wrong
// type (400), when its first new seq does not follow on the client's last
// stored one (409 "sequence_gap"), or when a seq already stored comes with
// other content (409 "sequence_reused": the client's local copy went back to
// an earlier state). Both 409 answers add {"seq": the refused seq, "acked":
// the client's highest stored seq}; for "sequence_reused" the push's
// changesets before "seq" are stored already with the same content. A
// retried seq with the content stored under it is acknowledged again and not
// reapplied.
//
// A pull after a version the database has not reached (a server restored
// from an earlier copy) is refused (400 "malformed_request") with {"version":
// the database's version}, so a client can tell that the server is behind.
// Only the database "ZiZov" is served; other names are not found.
//
// (Not in namespace sync: <unistd.h> declares a function ::sync.)

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace syncprotocol {

inline constexpr int version = 1;
inline constexpr const char* versionHeader = "X-Sync-Protocol";

inline constexpr const char* registerPath = "/auth/register";
inline constexpr const char* loginPath = "/auth/login";
inline constexpr const char* refreshPath = "/auth/refresh";
inline constexpr const char* realmsPrefix = "/realms";

// The longest a pull waits for a new version before answering empty.
inline constexpr int maxWaitMs = 25000;
// Request bodies beyond this many bytes are refused (413) before they are read; a body of exactly
// this size is accepted. Clients keep every push, and so every single change, within it.
inline constexpr std::size_t maxRequestBytes = 8 * 1024 * 1024;
// What a push body holds besides the instructions of its one changeset, at most: the client id,
// the sequence number, the keys and the brackets.
inline constexpr std::size_t kPushEnvelopeBytes = 256;
// The largest changeset (its "ops" array as compact JSON) that still fits a push of its own: a
// local write recording more is refused, so no change can block a client's uploads.
inline constexpr std::size_t kMaxChangesetBytes = maxRequestBytes - kPushEnvelopeBytes;

// The instruction by which a recovery names the changes its values are newer than, and the most
// client ids it names.
inline constexpr const char* seenOp = "seen";
inline constexpr std::size_t maxSeenClients = 100000;

// Dates travel as milliseconds since 1970-01-01T00:00:00Z; only the years 1 to 9999 (UTC) are
// dates that every client can store, count days to and print.
inline constexpr std::int64_t minDateMs = -62135596800000; // 0001-01-01T00:00:00.000Z
inline constexpr std::int64_t maxDateMs = 253402300799999; // 9999-12-31T23:59:59.999Z

namespace error {
inline constexpr const char* malformedRequest = "malformed_request";
inline constexpr const char* unsupportedProtocol = "unsupported_protocol";
inline constexpr const char* invalidCredentials = "invalid_credentials";
inline constexpr const char* userExists = "user_exists";
inline constexpr const char* tooManyAttempts = "too_many_attempts";
inline constexpr const char* invalidToken = "invalid_token";
inline constexpr const char* tokenExpired = "token_expired";
inline constexpr const char* forbidden = "forbidden";
inline constexpr const char* notFound = "not_found";
inline constexpr const char* tooLarge = "request_too_large";
inline constexpr const char* sequenceGap = "sequence_gap";
inline constexpr const char* sequenceReused = "sequence_reused";
inline constexpr const char* tooManyRequests = "too_many_requests";
inline constexpr const char* serverBusy = "server_busy";
inline constexpr const char* internal = "internal_error";
} // namespace error

// Whether `list`, origins separated by single spaces (a "replaces" entry), names `origin`.
inline bool namesOrigin(std::string_view list, std::string_view origin) {
    while (!list.empty()) {
        const auto space = list.find(' ');
        if (list.substr(0, space) == origin)
            return true;
        if (space == std::string_view::npos)
            break;
        list.remove_prefix(space + 1);
    }
    return false;
}

} // namespace syncprotocol
