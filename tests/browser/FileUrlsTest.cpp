/*
 * Tests the browserfs path and URL helpers. It covers conversion between local paths and file URL
 * strings in both directions, refusal of text that is not a plain local file URL, and byte-exact
 * handling of names that are not valid UTF-8. It also covers the path pieces childPath, parentPath
 * and fileNameOf, plus copyName and checkFileName. The round-trip cases are a parameterized table
 * whose rows give a path, whether it is a folder and the exact URL expected.
 */
#include "Browser/FileUrls.h"

#include <QStringList>

#include <iterator>

#include <gtest/gtest.h>

namespace {

using namespace browserfs;

// isFolder decides whether the URL ends in a slash. In the table, only the root's path itself
// carries a slash at the end.
struct UrlCase {
    const char* name;
    QString path;
    bool isFolder;
    QString url;
};

void PrintTo(const UrlCase& c, std::ostream* out) {
    *out << c.name;
}

class FileUrlConversion : public ::testing::TestWithParam<UrlCase> {};

TEST_P(FileUrlConversion, PathToUrlAndBack) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(fileUrlString(c.path, c.isFolder), c.url);
    const FileResult<QString> back = localPathFromUrlString(c.url);
    ASSERT_TRUE(back) << back.error().text.toStdString();
    EXPECT_EQ(back.value(), c.path);
}

// Used for the URL row, where it expects 127 repetitions of %C3%A9 followed by x, and as a name
// that checkFileName accepts.
const QString longName = QString(127, QChar(0xE9)) + QLatin1Char('x'); // 255 bytes in UTF-8

INSTANTIATE_TEST_SUITE_P(
    Paths, FileUrlConversion,
    ::testing::Values(
        UrlCase{"Space", "/Users/ann/My Files", true, "file:///Users/ann/My%20Files/"},
        UrlCase{"Percent", "/tmp/100%", false, "file:///tmp/100%25"},
        UrlCase{"PercentLooksEncoded", "/tmp/a%41", false, "file:///tmp/a%2541"},
        UrlCase{"HashAndQuestionMark", "/tmp/a#b?c", false, "file:///tmp/a%23b%3Fc"},
        UrlCase{"NonAscii", "/tmp/\u00fc\u65e5", true, "file:///tmp/%C3%BC%E6%97%A5/"},
        UrlCase{"Root", "/", true, "file:///"},
        UrlCase{"LongName", "/tmp/" + longName, false,
                "file:///tmp/" + QStringLiteral("%C3%A9").repeated(127) + "x"}),
    [](const ::testing::TestParamInfo<UrlCase>& param) { return std::string(param.param.name); });

// Each text must be refused as invalidName with a message. The inputs are an empty string, another
// scheme, a bad percent escape, a URL with a host, a relative path, and an absolute path without
// the file scheme.
TEST(FileUrls, RefusesWhatIsNoLocalFileUrl) {
    for (const QString& text :
         {QString(), QStringLiteral("http://example.com/a/"), QStringLiteral("file:///a%zz/"),
          QStringLiteral("file://host/share/"), QStringLiteral("relative/path"),
          QStringLiteral("/plain/path")}) {
        const FileResult<QString> path = localPathFromUrlString(text);
        EXPECT_TRUE(path.is(FileErrorKind::invalidName)) << text.toStdString();
        // The error text may only be read when the result failed.
        if (!path) {
            EXPECT_FALSE(path.error().text.isEmpty());
        }
    }
}

// A name is bytes: those that are not UTF-8 keep their own value through path and URL, so two
// names that differ only there stay two places, and neither is the name that holds U+FFFD.
TEST(FileUrls, NamesThatAreNotUtf8KeepTheirBytes) {
    // Every name goes through three round trips, all compared as raw bytes: path to native bytes,
    // path to URL and back, and a split into parent and name followed by a rejoin.
    const QByteArray names[] = {"/tmp/caf\xE9.txt",         "/tmp/caf\xE8.txt",
                                "/tmp/caf\xEF\xBF\xBD.txt", "/tmp/\xC3",
                                "/tmp/\xED\xB2\x80",        "/tmp/\xF0\x9F\x98\x80\xFF"};
    QStringList urls;
    for (const QByteArray& bytes : names) {
        // The hex form identifies the failing name, since these bytes may not print.
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QString path = pathFromNative(bytes);
        EXPECT_EQ(nativePath(path), bytes);
        const QString url = fileUrlString(path, false);
        urls << url;
        const FileResult<QString> back = localPathFromUrlString(url);
        ASSERT_TRUE(back) << back.error().text.toStdString();
        EXPECT_EQ(nativePath(back.value()), bytes);
        EXPECT_EQ(childPath(parentPath(path), fileNameOf(path)), path);
    }
    // The first name keeps its single byte as one escape, while the third keeps its three bytes as
    // three escapes, so the two stay distinct.
    EXPECT_EQ(urls[0], "file:///tmp/caf%E9.txt");
    EXPECT_EQ(urls[2], "file:///tmp/caf%EF%BF%BD.txt");
    // After duplicates are removed, the count must still equal the number of names, so no two
    // names share a URL.
    urls.removeDuplicates();
    EXPECT_EQ(urls.size(), static_cast<qsizetype>(std::size(names)));
    // Shown readably: the byte as U+FFFD, a valid name as it is.
    EXPECT_EQ(displayName(fileNameOf(pathFromNative(names[0]))),
              QString::fromUtf8("caf\uFFFD.txt"));
    EXPECT_EQ(displayName(QString::fromUtf8("\U0001F600 é.txt")),
              QString::fromUtf8("\U0001F600 é.txt"));
}

// Dot segments, literal or percent-encoded, and an encoded NUL must be refused rather than
// resolved. Names that merely contain dots, such as ..., b..c and .d, stay accepted.
TEST(FileUrls, PathsWithDotSegmentsOrNulAreRefused) {
    for (const char* text : {"file:///home/me/Dropbox/../../../etc/", "file:///a/./b",
                             "file:///a/%2E%2E/b/", "file:///a/..", "file:///a%00b"})
        EXPECT_TRUE(
            localPathFromUrlString(QString::fromLatin1(text)).is(FileErrorKind::invalidName))
            << text;
    EXPECT_TRUE(localPathFromUrlString("file:///a/.../b..c/.d").ok());
}

// Joining onto the root, or onto a folder with a trailing slash, must add exactly one slash. The
// parent of a top-level item is the root, a trailing slash is ignored when taking a name, and the
// root's own name is /.
TEST(FileUrls, PathPieces) {
    EXPECT_EQ(childPath("/", "a"), "/a");
    EXPECT_EQ(childPath("/x/", "a b"), "/x/a b");
    EXPECT_EQ(parentPath("/x/y"), "/x");
    EXPECT_EQ(parentPath("/x"), "/");
    EXPECT_EQ(fileNameOf("/x/My Files/"), "My Files");
    EXPECT_EQ(fileNameOf("/"), "/");
}

// The suffix goes before the last dot only. A name whose single dot is the first or last character
// gets it at the end, as in .profile becoming .profile-copy and trailing. becoming trailing.-copy.
TEST(FileUrls, CopyNameChangesOnlyTheFinalExtension) {
    const std::pair<QString, QString> cases[] = {
        {"a.txt", "a-copy.txt"},
        {"a.txt.txt", "a.txt-copy.txt"},
        {"x.txtfile.txt", "x.txtfile-copy.txt"},
        {"archive.tar.gz", "archive.tar-copy.gz"},
        {"report.pdf", "report-copy.pdf"},
        {"Photos", "Photos-copy"},
        {"My.Folder", "My-copy.Folder"},
        {"Makefile", "Makefile-copy"},
        {"my notes.txt", "my notes-copy.txt"},
        {".profile", ".profile-copy"},
        {"trailing.", "trailing.-copy"},
    };
    for (const auto& [name, copy] : cases)
        EXPECT_EQ(copyName(name), copy) << name.toStdString();
}

// A typed name must be one literal path component. Empty names, . and .., anything holding a slash
// or a NUL, and a 256-character name are refused. Percent sequences, three dots, a leading dot and
// the 255-byte longName pass unchanged.
TEST(FileUrls, TypedNamesAreOneLiteralName) {
    for (const QString& refused :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
          QStringLiteral("../x"), QStringLiteral("/"), QString(QStringLiteral("a")) + QChar(0),
          QString(256, QLatin1Char('n'))})
        EXPECT_TRUE(checkFileName(refused).is(FileErrorKind::invalidName)) << refused.toStdString();
    for (const QString& accepted :
         {QStringLiteral("a%41"), QStringLiteral("%2e%2e%2f"), QStringLiteral("..."),
          QStringLiteral(".hidden"), QStringLiteral("a b#c?d"), longName})
        EXPECT_TRUE(checkFileName(accepted).ok()) << accepted.toStdString();
}

} // namespace
