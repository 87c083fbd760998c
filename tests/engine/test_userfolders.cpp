/*
 * Checks where user data and settings live when both a folder named by the application ID and one
 * from an earlier release are possible. The fixture points the XDG variables into a temporary
 * folder, so the functions under test look there and not in the real home. The tests then lay out
 * the four combinations of present and absent places, ask for the path, and check what was created
 * on disk.
 */
#include "mailtrawl/engine/userfolders.h"
#include "mailtrawl/results/statefile.h"
#include "mailtrawl/search/metasearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Id = QStringLiteral("io.github.trawlmark.Trawlmark");

// XDG_DATA_HOME and XDG_CONFIG_HOME in a folder of the test's own, put back afterwards.
class UserFolders : public ::testing::Test
{
protected:
    // The old values are saved before the first change, since TearDown() can only put back what
    // was read here. The data and config folders are not created, so a test starts with neither.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "TRAWLMARK_SEARX_URL"})
            saved.push_back({name, qgetenv(name)});
        qunsetenv("TRAWLMARK_SEARX_URL");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config()));
    }
    void TearDown() override
    {
        for (const auto &[name, value] : saved) {
            // A null value marks a variable that was not set; putting it back as an empty string
            // would leave it set.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    QString data() const { return home.filePath(QStringLiteral("data")); }
    QString config() const { return home.filePath(QStringLiteral("config")); }
    // Creates an empty file along with its parent folders. A failed ASSERT here returns from
    // touch() only, so the calling test goes on.
    static void touch(const QString &path)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir home;
    std::vector<std::pair<const char *, QByteArray>> saved;
};

// One starting layout, used for the data folder and again for the settings file.
struct Case
{
    const char *what;
    bool current; // the folder (file) of the application ID exists
    bool earlier; // the earlier release's folder (file) exists
    bool chosenEarlier;
};

const Case Cases[] = {
    {"a new user gets the ID's folder", false, false, false},
    {"an earlier release's user keeps the folder it has", false, true, true},
    {"once the ID's folder exists it is the one", true, true, false},
    {"the ID's folder alone", true, false, false},
};

TEST_F(UserFolders, TheDataFolderIsTheEarlierOneOnlyWhileTheNewOneIsAbsent)
{
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from nothing, or folders made by the one before would change the
        // choice.
        QDir(data()).removeRecursively();
        const QString current = data() + u'/' + Id;
        const QString earlier = data() + QStringLiteral("/Trawlmark/mailtrawl");
        if (c.current) {
            ASSERT_TRUE(QDir().mkpath(current));
        }
        if (c.earlier) {
            ASSERT_TRUE(QDir().mkpath(earlier));
        }
        const QString expected = c.chosenEarlier ? earlier : current;
        EXPECT_EQ(trawl::userDataFolder(), expected);
        // The state file (and the history beside it) follows, and no other folder is made.
        EXPECT_EQ(trawl::stateFilePath(), expected + QStringLiteral("/imxpt.dll"));
        // Must come after the calls above, which may create the folder. For a new user it was
        // absent and now exists; for a user of the earlier folder it must still be absent.
        EXPECT_EQ(QFileInfo(current).isDir(), c.current || !c.chosenEarlier);
        EXPECT_EQ(QFileInfo(earlier).isDir(), c.earlier);
    }
}

TEST_F(UserFolders, TheSettingsFileIsTheEarlierOneOnlyWhileTheNewOneIsAbsent)
{
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.what);
        QDir(config()).removeRecursively();
        const QString current = config() + u'/' + Id + QStringLiteral("/mailtrawl.ini");
        const QString earlier = config() + QStringLiteral("/Trawlmark/mailtrawl.ini");
        if (c.current)
            touch(current);
        if (c.earlier)
            touch(earlier);
        EXPECT_EQ(trawl::userSettings().fileName(), c.chosenEarlier ? earlier : current);
    }
    // A folder of the new name without a settings file in it does not hide the earlier file.
    QDir(config()).removeRecursively();
    // For settings the file decides, not its folder, unlike the data folder, where the folder's
    // presence is enough.
    ASSERT_TRUE(QDir().mkpath(config() + u'/' + Id));
    touch(config() + QStringLiteral("/Trawlmark/mailtrawl.ini"));
    EXPECT_EQ(trawl::userSettings().fileName(),
              config() + QStringLiteral("/Trawlmark/mailtrawl.ini"));
}

TEST_F(UserFolders, SettingsWrittenByAnEarlierReleaseAreReadAndKeptThere)
{
    const QString earlier = config() + QStringLiteral("/Trawlmark/mailtrawl.ini");
    touch(earlier);
    {
        // The inner scope destroys this object, which writes the value to disk before load() looks
        // for it.
        QSettings file(earlier, QSettings::IniFormat);
        file.setValue(QStringLiteral("metasearch/url"), QStringLiteral("https://searx.example/"));
    }
    EXPECT_EQ(trawl::MetaSearchConfig::load().serviceUrl, QStringLiteral("https://searx.example/"));
    trawl::storeIgnoreRobots(true);
    EXPECT_TRUE(QSettings(earlier, QSettings::IniFormat).value("crawl/ignoreRobots").toBool());
    // Neither reading nor storing may create the ID's folder, so the settings stay together in the
    // earlier file.
    EXPECT_FALSE(QFileInfo::exists(config() + u'/' + Id));
}

} // namespace
