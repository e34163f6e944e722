#pragma once

// Keys of the sync metadata (Realm::syncMeta) that the store itself writes, for the sync client.
namespace store::syncmeta {

// The id under which the server knows this file's changesets (written by the sync client).
inline constexpr char clientId[] = "client_id";

// In a file made anew in place of a damaged one, until the sync client has brought the server's
// data back: the damaged file's path.
inline constexpr char restoringFrom[] = "restoring_from";
// With it: the damaged file's local changesets not yet discarded, as far as SQLite could still
// read them: a JSON array of {"seq", "ops", "client"} ("client": the sync client id the damaged
// file held, when it could be read).
inline constexpr char recoveredChanges[] = "recovered_changes";

} // namespace store::syncmeta
