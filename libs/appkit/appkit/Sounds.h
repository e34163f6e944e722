#pragma once

#include <QString>

namespace appkit {

// The system sounds "Glass", "Pop", "Tink" and "Purr". Playing never fails: without an audio
// device, or for a name that is not known, nothing is heard.
class Sounds {
public:
    virtual ~Sounds() = default;

    virtual void play(const QString& name) = 0;

    static Sounds& shared();
    // Installs `sounds` for the whole process (nullptr: the Qt one); returns the one before.
    static Sounds* setShared(Sounds* sounds);
};

} // namespace appkit
