#pragma once

#include "appkit/Sounds.h"

#include <QHash>
#include <QStringList>

class QSoundEffect;

namespace appkit {

// Plays the sounds from WAV files built into the program (":/sounds/<name>.wav"). Without an
// audio output nothing is loaded or played, so a machine without sound stays quiet and fast.
class QtSounds : public Sounds {
public:
    QtSounds();
    ~QtSounds() override;

    void play(const QString& name) override;

    // The names this program has sounds for.
    static QStringList names();
    static QString resourcePath(const QString& name);
    bool hasAudioOutput() const { return hasAudioOutput_; }

private:
    bool hasAudioOutput_ = false;
    QHash<QString, QSoundEffect*> effects_;
};

} // namespace appkit
