#pragma once

#include "appkit/Sounds.h"

#include <QStringList>

namespace appkit::testing {

// Remembers the names of the sounds played, in order.
class RecordingSounds : public Sounds {
public:
    void play(const QString& name) override { played_.append(name); }

    const QStringList& played() const { return played_; }
    void clear() { played_.clear(); }

private:
    QStringList played_;
};

} // namespace appkit::testing
