/*
 * Checks the localized text tables. Each key in kKeys must have a non-empty English text and a
 * different Japanese text containing kana or kanji, and exactly the keys in kFormatKeys must carry
 * a %1 placeholder. The tests also pin the full set of 54 keys and the fallback for unknown keys
 * and languages. They check how a list of user languages picks a localization, and that a folder
 * set with setLocalizationFolder is searched before the built-in texts.
 */
#include "appkit/Localization.h"
#include "App/LocalizedStrings.h"

#include <QFile>
#include <QRegularExpression>

#include "PrintQt.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Every key the window and its sheets use.
const char* const kKeys[] = {
    "ALL",
    "ONGOING",
    "DONE",
    "Add",
    "Cancel",
    "Close",
    "CreateClientFailed",
    "CreateClientFailedInfo",
    "CreateTaskFailed",
    "CreateTaskFailedInfo",
    "CreateTaskClientGoneInfo",
    "Delete",
    "DeleteTitle",
    "DeleteInfo",
    "Detache",
    "DoNotHaveAccount",
    "Done",
    "Duplicate",
    "DuplicationFailed",
    "DuplicationFailedInfo",
    "DuplicationSourceGoneInfo",
    "DuplicationDestinationGoneInfo",
    "Email",
    "EnterListName",
    "HowToConnectDropbox",
    "Login",
    "LoginInfo",
    "LoginFailed",
    "LoginFailedInfo",
    "LoginSuccess",
    "LoginSuccessInfo",
    "LocalDataDamaged",
    "LocalDataDamagedInfo",
    "RecoveredChangesLeftOut",
    "RecoveredChangesLeftOutInfo",
    "MoveWithDifferentName",
    "OverWriteTitle",
    "OverWriteInfo",
    "Password",
    "Rename",
    "Replace",
    "Retry",
    "RestoringData",
    "Search",
    "SearchResult",
    "SelectBlankFile",
    "SelectWorkingFolder",
    "Set",
    "SetAsWorkspace",
    "TaskName",
    "VerifyEmail",
    "VerifyEmailInfo",
    "WorkingFolderError",
    "WorkingFolderErrorInfo",
};

// The texts that take an argument (an item's name, a count).
const QStringList kFormatKeys = {"DeleteInfo", "OverWriteTitle", "RecoveredChangesLeftOutInfo"};

} // namespace

class LocalizationKeyTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LocalizationKeyTest, HasAnEnglishAndAJapaneseText) {
    const char* key = GetParam();
    const QString english = appkit::localized(key, "en");
    const QString japanese = appkit::localized(key, "ja");
    EXPECT_FALSE(english.isEmpty());
    EXPECT_NE(japanese, english) << key;
    // The character class spans hiragana, katakana and the common CJK ideographs, so a Japanese
    // entry still in Latin letters fails.
    EXPECT_TRUE(japanese.contains(QRegularExpression("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]")))
        << key << ": " << japanese.toStdString();
    // The placeholder check runs both ways: a %1 under an unlisted key fails, and so does a listed
    // key without one.
    const bool takesName = kFormatKeys.contains(key);
    EXPECT_EQ(english.contains("%1"), takesName) << key;
    EXPECT_EQ(japanese.contains("%1"), takesName) << key;
}

INSTANTIATE_TEST_SUITE_P(Keys, LocalizationKeyTest, ::testing::ValuesIn(kKeys),
                         [](const auto& test) { return std::string(test.param); });

TEST(Localization, KnowsExactlyTheKeysInUse) {
    QStringList expected;
    for (const char* key : kKeys)
        expected.append(key);
    QStringList known = localizedStringKeys();
    expected.sort();
    known.sort();
    EXPECT_EQ(known, expected);
    // The total is pinned as well, so adding a key means updating both kKeys and this number.
    EXPECT_EQ(known.size(), 54);
}

TEST(Localization, AnUnknownKeyGivesTheKey) {
    EXPECT_EQ(appkit::localized("NoSuchKey", "en"), "NoSuchKey");
    // A language that has no texts falls back to English rather than to the key.
    EXPECT_EQ(appkit::localized("Replace", "fr"), appkit::localized("Replace", "en"));
}

TEST(Localization, ThePreferredLocalizationIsTheFirstUserLanguageWithTexts) {
    struct Case {
        QStringList languages;
        QString expected;
    };
    // The first language with texts wins, whatever its region or encoding suffix. fr-FR has none,
    // so ja-JP is taken. en-GB comes before ja-JP, so English is chosen. An empty list, or only
    // languages without texts, gives en.
    const Case cases[] = {
        {{"ja-JP", "en-US"}, "ja"}, {{"ja_JP.UTF-8"}, "ja"}, {{"fr-FR", "ja-JP"}, "ja"},
        {{"en-GB", "ja-JP"}, "en"}, {{"de-DE"}, "en"},       {{}, "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(appkit::preferredLocalization(c.languages), c.expected)
            << c.languages.join(',').toStdString();
}

// The installed program reads its texts from a folder of files, before the built-in ones; where a
// file is missing there, the built-in texts stand in.
TEST(Localization, TextsInTheLocalizationFolderComeFirst) {
    const QString builtInJapanese = appkit::localized("Replace", "ja");
    ASSERT_NE(builtInJapanese, appkit::localized("Replace", "en"));

    corvtest::ScratchDir folder;
    // English texts under the Japanese file's name tell which file was read.
    ASSERT_TRUE(QFile::copy(":/i18n/Localizable_en.qm", folder.file("Localizable_ja.qm")));
    appkit::setLocalizationFolder(folder.path());
    EXPECT_EQ(appkit::localized("Replace", "ja"), "Replace");

    corvtest::ScratchDir empty;
    appkit::setLocalizationFolder(empty.path());
    EXPECT_EQ(appkit::localized("Replace", "ja"), builtInJapanese);

    // With an empty path set, the built-in Japanese text is read again.
    appkit::setLocalizationFolder(QString());
    EXPECT_EQ(appkit::localized("Replace", "ja"), builtInJapanese);
}
