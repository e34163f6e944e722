/*
 * Keeps a process-wide map from file path to the cores opened on it: the shared core that plain
 * opens reuse, weak references to every core so that commits can be passed to the others, and a
 * writing flag. Callers are expected to key it by the canonical form, which canonical computes
 * once per raw path and caches.
 */
#include "CoreRegistry.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace store::detail {

CoreRegistry& CoreRegistry::instance() {
    // A function-local static, so the one registry is built on first use.
    static CoreRegistry registry;
    return registry;
}

QString CoreRegistry::canonical(const QString& path) {
    auto found = canonical_.find(path);
    if (found == canonical_.end())
        found = canonical_.emplace(path, QDir::cleanPath(QFileInfo(path).absoluteFilePath())).first;
    return found->second;
}

std::shared_ptr<RealmCore> CoreRegistry::shared(const QString& path) const {
    auto found = entries_.find(path);
    return found == entries_.end() ? nullptr : found->second.shared;
}

void CoreRegistry::add(const QString& path, const std::shared_ptr<RealmCore>& core, bool shared) {
    Entry& entry = entries_[path];
    // Expired cores are pruned on each add, so the list does not keep growing with closed cores.
    std::erase_if(entry.all, [](const std::weak_ptr<RealmCore>& c) { return c.expired(); });
    entry.all.push_back(core);
    if (shared)
        entry.shared = core;
}

std::vector<std::shared_ptr<RealmCore>> CoreRegistry::othersOn(const QString& path,
                                                               const RealmCore* except) {
    std::vector<std::shared_ptr<RealmCore>> others;
    auto found = entries_.find(path);
    if (found == entries_.end())
        return others;
    // The calling core is skipped, and cores already destroyed are dropped without notice.
    for (const auto& weak : found->second.all)
        if (auto core = weak.lock(); core && core.get() != except)
            others.push_back(core);
    return others;
}

void CoreRegistry::forget(const QString& path) {
    entries_.erase(path);
}

bool CoreRegistry::isWriting(const QString& path) const {
    auto found = entries_.find(path);
    return found != entries_.end() && found->second.writing;
}

void CoreRegistry::setWriting(const QString& path, bool writing) {
    // An unknown path gets an entry here, while isWriting reports false for one.
    entries_[path].writing = writing;
}

} // namespace store::detail
