#pragma once

#include <QtGlobal>

#include <optional>
#include <string>

namespace synctest {

struct ConvergenceSettings {
    quint32 seed = 0;
    int machines = 3;
    // Each round is a run of random events on the machines, the server and their files, ended by
    // a quiet point (every machine online and synced) at which the records are checked.
    int rounds = 10;
    int eventsPerRound = 60;
};

// Several machines of one user and one sync server on loopback, driven by a seeded random run of
// edits of every field, deletions, list moves and removals, offline periods, local databases put
// back to an earlier copy, the server's data folder put back to an earlier copy and machines
// ended abruptly. At each quiet point: every machine equals the server; no record is missing that
// some machine created and nobody deleted; none is present that a machine deleted; each field
// and list entry holds what some machine wrote last. Nothing when all held; otherwise what went
// wrong, with the seed and the events that led there.
std::optional<std::string> runConvergence(const ConvergenceSettings& settings);

} // namespace synctest
