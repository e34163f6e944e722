/*
 * Builds the TLS settings for sync connections. They verify the peer, require TLS 1.2 or later,
 * and trust either a PEM file compiled into the program's resources or a PEM set by tests, which
 * takes precedence whenever it holds any certificate.
 */
#include "SyncTls.h"

#include <QFile>
#include <QSslCertificate>

namespace syncclient {

namespace {

QList<QSslCertificate>& testAuthorities() {
    static QList<QSslCertificate> certificates;
    return certificates;
}

QList<QSslCertificate> builtInAuthorities() {
    QFile file(QStringLiteral(":/corv-sync/ca.pem"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

} // namespace

QSslConfiguration syncSslConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The resource is read only once, on the first call. If it is missing or holds no certificate,
    // the default configuration's authorities stay in place.
    static const QList<QSslCertificate> builtIn = builtInAuthorities();
    const QList<QSslCertificate>& authorities =
        testAuthorities().isEmpty() ? builtIn : testAuthorities();
    if (!authorities.isEmpty())
        configuration.setCaCertificates(authorities);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

void setTrustedCaForTesting(const QByteArray& pem) {
    testAuthorities() = QSslCertificate::fromData(pem, QSsl::Pem);
}

} // namespace syncclient
