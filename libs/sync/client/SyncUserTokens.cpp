/*
 * Reads and writes a user's tokens as a JSON object with the keys server, access_token and
 * refresh_token, in a per-identity file in the sync folder.
 */
#include "SyncUserTokens.h"

#include "SyncUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace syncclient {

QString SyncUserTokens::fileFor(const QString& identity) {
    return QDir(SyncUser::syncDirectory()).filePath(identity + QStringLiteral(".session"));
}

std::optional<SyncUserTokens> SyncUserTokens::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Parsing without exceptions gives a discarded value on malformed JSON; that value fails
    // is_object, so load returns nullopt.
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto text = [&](const char* key) {
        const auto& value = json.value(key, nlohmann::json());
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    };
    SyncUserTokens tokens{QUrl(text("server")), text("access_token"), text("refresh_token")};
    // An empty access token is accepted, but an invalid server URL or an empty refresh token
    // rejects the whole file.
    if (!tokens.authServerUrl.isValid() || tokens.refreshToken.isEmpty())
        return std::nullopt;
    return tokens;
}

bool SyncUserTokens::save(const QString& path) const {
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    // The folder and the file are both made owner-only before the tokens are written.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const nlohmann::json json{{"server", authServerUrl.toString().toStdString()},
                              {"access_token", accessToken.toStdString()},
                              {"refresh_token", refreshToken.toStdString()}};
    file.write(QByteArray::fromStdString(json.dump()));
    // QSaveFile replaces the file only on commit, so a failed save keeps the previous tokens.
    return file.commit();
}

} // namespace syncclient
