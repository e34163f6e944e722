/*
 * shared() asks SharedInstance for the installed presenter, naming QtAlertPresenter as its type
 * argument. setShared installs one and returns the one before.
 */
#include "appkit/AlertPresenter.h"

#include "appkit/QtAlertPresenter.h"
#include "appkit/SharedInstance.h"

namespace appkit {

AlertPresenter& AlertPresenter::shared() {
    return SharedInstance<AlertPresenter>::get<QtAlertPresenter>();
}

AlertPresenter* AlertPresenter::setShared(AlertPresenter* presenter) {
    return SharedInstance<AlertPresenter>::install(presenter);
}

} // namespace appkit
