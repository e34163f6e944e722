#pragma once

#include <QByteArray>
#include <QSslConfiguration>

namespace syncclient {

// The TLS settings of every connection to the sync server: the peer is
// verified against the deployment's certificate authority (built into the
// program; the system's authorities when the build names none) and the host
// name is checked.
QSslConfiguration syncSslConfiguration();

// Tests make their own authority at run time; the program never calls this.
void setTrustedCaForTesting(const QByteArray& pem);

} // namespace syncclient
