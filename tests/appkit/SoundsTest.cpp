/*
 * Checks the built-in sounds. Each of the four names resolves to a resource that opens, whose
 * first 12 bytes hold RIFF at offset 0 and WAVE at offset 8, and that is over 1000 bytes long. A
 * recording fake installed as the shared Sounds hears each play while installed, and after that
 * scope shared no longer returns it.
 */
#include "appkit/QtSounds.h"

#include "testing/RecordingSounds.h"
#include "testing/ScopedShared.h"

#include <QFile>

#include "PrintQt.h"

#include <gtest/gtest.h>

TEST(Sounds, EveryNameHasAWaveFileBuiltIn) {
    const QStringList names = appkit::QtSounds::names();
    EXPECT_EQ(names, (QStringList{"Glass", "Pop", "Tink", "Purr"}));
    for (const QString& name : names) {
        QFile wav(appkit::QtSounds::resourcePath(name));
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray header = wav.read(12);
        EXPECT_TRUE(header.startsWith("RIFF") && header.endsWith("WAVE")) << name.toStdString();
        EXPECT_GT(wav.size(), 1000) << name.toStdString();
    }
}

TEST(Sounds, AnInstalledFakeHearsWhatIsPlayed) {
    appkit::testing::RecordingSounds fake;
    {
        appkit::testing::ScopedShared<appkit::Sounds> installed(fake);
        appkit::Sounds::shared().play("Glass");
        appkit::Sounds::shared().play("Purr");
    }
    EXPECT_EQ(fake.played(), (QStringList{"Glass", "Purr"}));
    EXPECT_NE(&appkit::Sounds::shared(), &fake);
}
