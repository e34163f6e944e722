/*
 * Plays built-in WAV sounds through QSoundEffect, making one effect per name on its first play and
 * reusing it afterwards. The hash owns the effects, and they are deleted with this object. Whether
 * any audio output exists is checked once, at construction.
 */
#include "appkit/QtSounds.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace appkit {

QtSounds::QtSounds() : hasAudioOutput_(!QMediaDevices::audioOutputs().isEmpty()) {}

QtSounds::~QtSounds() {
    qDeleteAll(effects_);
}

QStringList QtSounds::names() {
    return {QStringLiteral("Glass"), QStringLiteral("Pop"), QStringLiteral("Tink"),
            QStringLiteral("Purr")};
}

QString QtSounds::resourcePath(const QString& name) {
    return QStringLiteral(":/sounds/%1.wav").arg(name);
}

void QtSounds::play(const QString& name) {
    if (!hasAudioOutput_ || !names().contains(name))
        return;
    // This is a reference into the hash: the first lookup of a name inserts a null entry, which
    // the next lines fill, so each name loads its file only once.
    QSoundEffect*& effect = effects_[name];
    if (!effect) {
        effect = new QSoundEffect;
        // For "Pop", resourcePath gives ":/sounds/Pop.wav". Prefixing "qrc" makes
        // "qrc:/sounds/Pop.wav", the URL form in which QSoundEffect reads resources.
        effect->setSource(QUrl(QStringLiteral("qrc") + resourcePath(name)));
    }
    effect->play();
}

} // namespace appkit
