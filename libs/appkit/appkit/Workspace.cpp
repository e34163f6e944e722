/*
 * Both calls go through SharedInstance<Workspace>: shared() returns the installed workspace, with
 * QtWorkspace as the default type, and setShared() swaps it.
 */
#include "appkit/Workspace.h"

#include "appkit/QtWorkspace.h"
#include "appkit/SharedInstance.h"

namespace appkit {

Workspace& Workspace::shared() {
    return SharedInstance<Workspace>::get<QtWorkspace>();
}

Workspace* Workspace::setShared(Workspace* workspace) {
    return SharedInstance<Workspace>::install(workspace);
}

} // namespace appkit
