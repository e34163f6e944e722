// The persisted sync user and where its database lives.
#include "TestSupport.h"

#include <client/SyncUser.h>

#include <QFile>

#include <gtest/gtest.h>

namespace {

using syncclient::SyncUser;

// setCurrent both makes the user current and writes it to user.json in the sync folder.
TEST(SyncUserTest, TheCurrentUserIsSavedUntilLogOut) {
    const QString saved = SyncUser::syncDirectory() + "/user.json";
    std::shared_ptr<SyncUser> user = SyncUser::setCurrent("id-1", "me@example.com");
    ASSERT_EQ(SyncUser::current(), user);
    EXPECT_EQ(user->identity(), "id-1");
    EXPECT_EQ(user->userName(), "me@example.com");
    ASSERT_TRUE(QFile::exists(saved));
    // The saved file must be unreadable by group and others.
    EXPECT_EQ(QFile::permissions(saved) & (QFile::ReadOther | QFile::ReadGroup), 0);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"id-1\""));

    // logOut clears the current user and removes the saved file.
    user->logOut();
    EXPECT_FALSE(SyncUser::current());
    EXPECT_FALSE(QFile::exists(saved));
}

TEST(SyncUserTest, EachIdentityHasItsOwnFileInsideTheSyncFolder) {
    const QString url = "realms://host:7800/~/ZiZov";
    const QString a = SyncUser("alice", "a").configuration(url).path;
    const QString b = SyncUser("bob", "b").configuration(url).path;
    // An identity made of parent-folder steps must still give a path under the sync folder, with
    // no "/../" left to climb out of it.
    const QString sneaky = SyncUser("../..", "c").configuration(url).path;
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(SyncUser::syncDirectory() + "/alice/"));
    EXPECT_TRUE(a.contains("ZiZov"));
    EXPECT_TRUE(sneaky.startsWith(SyncUser::syncDirectory() + "/"));
    EXPECT_FALSE(sneaky.contains("/../"));
}

} // namespace
