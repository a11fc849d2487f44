/*
 * Checks how Mac-style paths are translated to Linux folders, and how the XDG variables steer the
 * result. Each test runs with the home folder pointed at a temporary directory, so expected paths
 * are built from that directory and no real user folder is involved. The second test changes the
 * variables between calls and expects the next call to follow them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/Paths.h"
#include "support/TestEnvironment.h"

namespace {

class PathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the assertion below, because TearDown runs even when SetUp fails and needs
        // a valid home to restore.
        m_previousHome = TestEnvironment::home();
        ASSERT_TRUE(m_home.isValid());
        TestEnvironment::pointHomeAt(m_home.path());
    }
    void TearDown() override { TestEnvironment::pointHomeAt(m_previousHome); }

    QTemporaryDir m_home;
    QString m_previousHome;
};

} // namespace

TEST_F(PathsTest, MacPathsMapOntoTheXdgFolders)
{
    const QString home = m_home.path();
    const QString data = home + "/.local/share";
    const QString config = home + "/.config";
    // The SkyloomDataOld row guards against matching a folder name by its prefix alone. A tilde
    // counts as home just when it stands alone or is followed by a slash, so ~other/x passes
    // through unchanged.
    const struct { const char* in; QString out; } table[] = {
        {"~/Library/SkyloomData/Location1/2026/1_SkyloomData.slm", data + "/SkyloomData/Location1/2026/1_SkyloomData.slm"},
        {"~/Library/SkyloomData", data + "/SkyloomData"},
        {"~/Library/SkyloomDataOld/x", data + "/SkyloomDataOld/x"},
        {"~/Library/Application Support/SkyloomCustomWeb/", data + "/SkyloomCustomWeb/"},
        {"~/Library/Application Support", data},
        {"~/Library/SkyloomBackups/", data + "/SkyloomBackups/"},
        {"~/Library/Preferences/com.ostrel.skyloom.plist", config + "/com.ostrel.skyloom.plist"},
        {"~/Library/PVXData", data + "/PVXData"},
        {"~/Documents/SkyloomReports", Paths::documents() + "/SkyloomReports"},
        {"~/Movies/SkyloomMovies", Paths::movies() + "/SkyloomMovies"},
        {"~/notes.txt", home + "/notes.txt"},
        {"~", home},
        {"/var/tmp/x", "/var/tmp/x"},
        {"~other/x", "~other/x"},
        {"relative/x", "relative/x"},
    };
    for (const auto& row : table)
        EXPECT_EQ(Paths::expand(QString::fromUtf8(row.in)), row.out) << row.in;
    EXPECT_EQ(Paths::preferencesFile(), config + "/com.ostrel.skyloom.plist");
    // Dropping the last path section leaves the folder, so the file's own name is not pinned here.
    EXPECT_EQ(Paths::secretsFile().section('/', 0, -2), config);
    EXPECT_TRUE(Paths::documents().startsWith(home + "/"));
    EXPECT_TRUE(Paths::movies().startsWith(home + "/"));
}

TEST_F(PathsTest, UnsetOrRelativeXdgVariablesFallBackToTheHomeFolder)
{
    const QString home = m_home.path();
    qunsetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(Paths::dataHome(), home + "/.local/share");
    EXPECT_EQ(Paths::configHome(), home + "/.config");
    // The trailing slash must not survive into the joined path as a double slash.
    qputenv("XDG_DATA_HOME", (home + "/elsewhere/").toLocal8Bit());
    EXPECT_EQ(Paths::expand("~/Library/SkyloomData"), home + "/elsewhere/SkyloomData");

    // The data home is made on demand, owner-only.
    EXPECT_TRUE(Paths::ensureDataHome());
    EXPECT_TRUE(QFileInfo(home + "/elsewhere").isDir());
    EXPECT_EQ(QFileInfo(home + "/elsewhere").permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}
