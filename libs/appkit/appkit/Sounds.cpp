/*
 * Routes Sounds::shared() to the installed instance, or else to a QtSounds made on first use,
 * through SharedInstance.
 */
#include "appkit/Sounds.h"

#include "appkit/QtSounds.h"
#include "appkit/SharedInstance.h"

namespace appkit {

Sounds& Sounds::shared() {
    return SharedInstance<Sounds>::get<QtSounds>();
}

Sounds* Sounds::setShared(Sounds* sounds) {
    return SharedInstance<Sounds>::install(sounds);
}

} // namespace appkit
