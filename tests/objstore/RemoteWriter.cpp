// Applies sync instructions to a database from a process of its own, as another program
// sharing the file would: remote-writer <database> <JSON instructions>.
#include <store/Realm.h>

#include <nlohmann/json.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    store::Configuration config;
    config.path = QString::fromLocal8Bit(argv[1]);
    store::Result<store::Realm> realm = store::Realm::open(config);
    if (!realm)
        return 1;
    if (!realm->applyRemote(nlohmann::json::parse(argv[2]), {})) {
        std::fprintf(stderr, "%s\n", realm->lastError().toUtf8().constData());
        return 1;
    }
    return 0;
}
