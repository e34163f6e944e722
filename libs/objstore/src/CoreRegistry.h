#pragma once

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace store::detail {

class RealmCore;

// Every core of this process by file: the shared one that plain opens reuse (kept for the
// process's life), all of them for passing on commits, and whether one of them is writing.
class CoreRegistry {
public:
    static CoreRegistry& instance();

    // The absolute, clean form of a path: one file, one entry.
    QString canonical(const QString& path);

    std::shared_ptr<RealmCore> shared(const QString& path) const;
    void add(const QString& path, const std::shared_ptr<RealmCore>& core, bool shared);
    std::vector<std::shared_ptr<RealmCore>> othersOn(const QString& path, const RealmCore* except);

    // Drops every core of the file (its file was moved aside): the next open makes a new one.
    void forget(const QString& path);

    bool isWriting(const QString& path) const;
    void setWriting(const QString& path, bool writing);

private:
    struct Entry {
        std::shared_ptr<RealmCore> shared;
        std::vector<std::weak_ptr<RealmCore>> all;
        bool writing = false;
    };
    std::map<QString, Entry> entries_;
    std::map<QString, QString> canonical_;
};

} // namespace store::detail
