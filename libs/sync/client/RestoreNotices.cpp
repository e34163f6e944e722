/*
 * Keeps a process-wide registry of restore observers keyed by increasing ids. observeRestores adds
 * an entry and hands back a RestoreObservation, whose destruction or move-assignment erases that
 * entry; announceRestore calls each entry still registered.
 */
#include "RestoreNotices.h"

#include <map>

namespace syncclient {

namespace {

struct Observers {
    std::map<quint64, RestoreObserver> byId;
    quint64 nextId = 1;
};

Observers& observers() {
    static Observers all;
    return all;
}

} // namespace

RestoreObservation& RestoreObservation::operator=(RestoreObservation&& other) noexcept {
    if (this != &other) {
        if (id_)
            observers().byId.erase(id_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

RestoreObservation::~RestoreObservation() {
    if (id_)
        observers().byId.erase(id_);
}

RestoreObservation observeRestores(RestoreObserver observer) {
    Observers& all = observers();
    // Ids start at 1 so that an id of 0 can mean "no observation" in RestoreObservation.
    const quint64 id = all.nextId++;
    all.byId.emplace(id, std::move(observer));
    return RestoreObservation(id);
}

void announceRestore(const RestoreNotice& notice) {
    // Observers may end their own or others' observations as they hear.
    std::vector<quint64> ids;
    for (const auto& entry : observers().byId)
        ids.push_back(entry.first);
    // The ids are copied first because an observer may erase entries while the loop runs; any
    // entry erased meanwhile fails the find and is skipped.
    for (quint64 id : ids)
        if (const auto found = observers().byId.find(id); found != observers().byId.end()) {
            // The observer is copied so that it lives through the call even if it erases its own
            // entry.
            const RestoreObserver observer = found->second;
            observer(notice);
        }
}

} // namespace syncclient
