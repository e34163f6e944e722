#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The folder that a stored working folder stands for on this computer. A folder in the Dropbox
// folder of a home folder ("/Users/<name>/Dropbox/<rest>" or "/home/<name>/Dropbox/<rest>",
// whole path components, from the start of the path) is the same place in the current home
// folder's "Dropbox" folder; any other folder is itself. No result for a stored string that is
// not a URL. A stored path with "." or ".." segments is not mapped: it is returned as it is,
// and the browser refuses to show it. The stored string itself is never rewritten.
std::optional<QUrl> dropboxRelativeFolder(const QString& storedFolder);

// The mapping against a given home folder (the current one above).
std::optional<QUrl> dropboxRelativeFolder(const QString& storedFolder, const QString& homeFolder);
