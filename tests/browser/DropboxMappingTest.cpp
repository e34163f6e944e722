/*
 * Checks `dropboxRelativeFolder` against a table of cases, each a stored folder URL string, a home
 * folder and the expected result. A case expects either no value or the exact fully encoded URL
 * string. When that string holds "/../", the case also expects `browserfs::localPathFromUrlString`
 * to refuse it. When a local path is given, the case also compares the path the URL stands for.
 */
#include "Browser/DropboxRelativeFolder.h"
#include "Browser/FileUrls.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

// One table row; `name` also becomes the test's name, so it must be unique and use only letters,
// digits and underscores.
struct FolderCase {
    const char* name;
    QString stored;
    QString home;
    std::optional<QString> mapped; // the URL string; the stored one when it maps to itself
    QString mappedPath = {};       // the local path it stands for, when worth checking
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

class DropboxMapping : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DropboxMapping, MapsStoredFolders) {
    const FolderCase& c = GetParam();
    const std::optional<QUrl> mapped = dropboxRelativeFolder(c.stored, c.home);
    // This is an ASSERT, so a mismatch ends the test before `*c.mapped` could be read from an
    // empty optional.
    ASSERT_EQ(mapped.has_value(), c.mapped.has_value());
    if (!mapped)
        return;
    // Comparing the fully encoded form keeps escapes visible. For example, "a%3Fb" must stay in
    // the path rather than turn into a query.
    EXPECT_EQ(mapped->toString(QUrl::FullyEncoded), *c.mapped);
    // Only the unmapped stored strings of the two "Leaves" cases contain "/../". The check shows
    // that the browser refuses to show them.
    if (c.mapped->contains("/../")) {
        EXPECT_FALSE(browserfs::localPathFromUrlString(*c.mapped).ok());
    }
    // An empty `mappedPath` skips the local path check.
    if (!c.mappedPath.isEmpty()) {
        EXPECT_EQ(mapped->toLocalFile(), c.mappedPath);
    }
}

// A Linux-style home folder shared by most cases.
const QString other = QStringLiteral("/home/me");

// Cases map a path starting at "Dropbox" directly under /Users/<name> or /home/<name> onto the
// given home. For example, /Users/u1/Dropbox/Clients/Acme/ with home /Users/u2 gives
// /Users/u2/Dropbox/Clients/Acme/. Other paths come back as stored.
INSTANTIATE_TEST_SUITE_P(
    Folders, DropboxMapping,
    ::testing::Values(
        FolderCase{"OtherHome", "file:///Users/u1/Dropbox/Clients/Acme/", "/Users/u2",
                   "file:///Users/u2/Dropbox/Clients/Acme/"},
        FolderCase{"DropboxRoot", "file:///Users/u1/Dropbox/", "/Users/u2",
                   "file:///Users/u2/Dropbox/"},
        FolderCase{"DropboxRootWithoutSlash", "file:///Users/u1/Dropbox", other,
                   "file:///home/me/Dropbox/"},
        FolderCase{"LinuxHomeToMac", "file:///home/ann/Dropbox/Work/", "/Users/bob",
                   "file:///Users/bob/Dropbox/Work/"},
        FolderCase{"MacHomeToLinux", "file:///Users/ann/Dropbox/Work/", other,
                   "file:///home/me/Dropbox/Work/"},
        FolderCase{"FirstDropboxComponentWins", "file:///Users/u/Dropbox/a/Dropbox/b/", other,
                   "file:///home/me/Dropbox/a/Dropbox/b/"},
        FolderCase{"DropboxTeamIsAnotherFolder", "file:///Users/u/Dropbox%20Team/x/", other,
                   "file:///Users/u/Dropbox%20Team/x/"},
        FolderCase{"NotAtTheStart", "file:///Volumes/Disk/Users/u1/Dropbox/x/", other,
                   "file:///Volumes/Disk/Users/u1/Dropbox/x/"},
        FolderCase{"DeeperThanTheHome", "file:///Users/u1/Work/Dropbox/x/", other,
                   "file:///Users/u1/Work/Dropbox/x/"},
        FolderCase{"NoUserName", "file:///Users//Dropbox/x/", other, "file:///Users//Dropbox/x/"},
        FolderCase{"BlankEncoded", "file:///Users/u1/Dropbox/My%20Files/", other,
                   "file:///home/me/Dropbox/My%20Files/", "/home/me/Dropbox/My Files/"},
        FolderCase{"QuestionMarkStaysInThePath", "file:///Users/u1/Dropbox/a%3Fb/", other,
                   "file:///home/me/Dropbox/a%3Fb/", "/home/me/Dropbox/a?b/"},
        FolderCase{"HashStaysInThePath", "file:///Users/u1/Dropbox/a%23b/c/", other,
                   "file:///home/me/Dropbox/a%23b/c/", "/home/me/Dropbox/a#b/c/"},
        FolderCase{"PercentStaysLiteral", "file:///Users/u1/Dropbox/100%25%2541/", other,
                   "file:///home/me/Dropbox/100%25%2541/", "/home/me/Dropbox/100%%41/"},
        FolderCase{"NonAscii", "file:///Users/u1/Dropbox/%E6%97%A5%E6%9C%AC/", other,
                   "file:///home/me/Dropbox/%E6%97%A5%E6%9C%AC/", "/home/me/Dropbox/\u65e5\u672c/"},
        FolderCase{"HomeWithBlank", "file:///Users/u1/Dropbox/x/", "/home/an na",
                   "file:///home/an%20na/Dropbox/x/"},
        FolderCase{"OutsideAnyDropbox", "file:///home/me/Work/", other, "file:///home/me/Work/"},
        // A rest that climbs out of the Dropbox folder is not mapped there; as stored, it is a
        // path that the browser refuses to show.
        FolderCase{"LeavesTheDropboxFolder", "file:///Users/u1/Dropbox/../../../etc/", other,
                   "file:///Users/u1/Dropbox/../../../etc/"},
        FolderCase{"LeavesItEncoded", "file:///Users/u1/Dropbox/x/%2E%2E/%2E%2E/", other,
                   "file:///Users/u1/Dropbox/x/../../"},
        FolderCase{"NotAUrl", "http://[::1", other, std::nullopt}),
    [](const ::testing::TestParamInfo<FolderCase>& param) {
        return std::string(param.param.name);
    });

} // namespace
