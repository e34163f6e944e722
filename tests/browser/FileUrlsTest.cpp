#include "Browser/FileUrls.h"

#include <gtest/gtest.h>

namespace {

using namespace browserfs;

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

TEST(FileUrls, RefusesWhatIsNoLocalFileUrl) {
    for (const QString& text :
         {QString(), QStringLiteral("http://example.com/a/"), QStringLiteral("file:///a%zz/"),
          QStringLiteral("file://host/share/"), QStringLiteral("relative/path"),
          QStringLiteral("/plain/path")}) {
        const FileResult<QString> path = localPathFromUrlString(text);
        EXPECT_TRUE(path.is(FileErrorKind::invalidName)) << text.toStdString();
        if (!path) {
            EXPECT_FALSE(path.error().text.isEmpty());
        }
    }
}

TEST(FileUrls, PathPieces) {
    EXPECT_EQ(childPath("/", "a"), "/a");
    EXPECT_EQ(childPath("/x/", "a b"), "/x/a b");
    EXPECT_EQ(parentPath("/x/y"), "/x");
    EXPECT_EQ(parentPath("/x"), "/");
    EXPECT_EQ(fileNameOf("/x/My Files/"), "My Files");
    EXPECT_EQ(fileNameOf("/"), "/");
}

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
