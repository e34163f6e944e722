#pragma once

#include <QUrl>

// The login page of the companion web application, where accounts are made. Its address is
// fixed at build time.
QUrl webAppLoginPageURL();
