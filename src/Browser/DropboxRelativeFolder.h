#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The folder that a stored working folder stands for on this computer. A folder that lies in a
// "Dropbox" folder of some user's home ("/Users/<name>/.../Dropbox/<rest>") is the same place in
// the current home folder's "Dropbox" folder; any other folder is itself. No result for a stored
// string that is not a URL. The stored string itself is never rewritten.
std::optional<QUrl> dropboxRelativeFolder(const QString& storedFolder);

// The mapping against a given home folder (the current one above).
std::optional<QUrl> dropboxRelativeFolder(const QString& storedFolder, const QString& homeFolder);
