/*
 * Tests the password store against its different backends: memory only, a secrets file, and the
 * system's choice when no keyring can be reached. One shared routine runs the same reads, writes
 * and removals on the memory and file backends, and the tests add what is particular to each, such
 * as file permissions or a damaged file. The store is a single shared object, so each test first
 * chooses its backend, and the fixture replaces it afterwards and restores the home folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "support/TestEnvironment.h"

using Status = Keychain::Status;

namespace {

class KeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the check that may end SetUp early, because TearDown runs even then and
        // needs the old folder.
        m_previousHome = TestEnvironment::home();
        ASSERT_TRUE(m_home.isValid());
        TestEnvironment::pointHomeAt(m_home.path());
    }
    void TearDown() override
    {
        // Leaves the shared store on a memory backend, so a later test can't go on using a file in
        // the temporary home, which is deleted with the fixture.
        Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
        TestEnvironment::pointHomeAt(m_previousHome);
    }

    static unsigned modeOf(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return 0;
        return st.st_mode & 0777;
    }

    // The store's behaviour, the same for every backend.
    static void exerciseStore(Keychain& k)
    {
        // The euro signs take three bytes each in UTF-8, and the quotes, brackets and ampersand
        // have to be escaped in XML, so cut or badly encoded secrets show up. The store must hold
        // neither key when this routine starts.
        const QString longSecret = QString(300, QChar(0x20AC)) + QStringLiteral("pässwörd \"<&>\" 'x'");
        QString out = QStringLiteral("untouched");
        EXPECT_EQ(k.readPassword("Skyloom FTP Password", &out), Status::ItemNotFound);
        // A failed read must leave the caller's string as it was.
        EXPECT_EQ(out, "untouched");

        EXPECT_EQ(k.writePassword("Skyloom FTP Password", "first"), Status::Success);
        // Writing to a key that exists replaces its value and is not an error.
        EXPECT_EQ(k.writePassword("Skyloom FTP Password", longSecret), Status::Success);
        // An empty password is a stored value, unlike a missing one: it reads back with success
        // and can be removed once.
        EXPECT_EQ(k.writePassword("NetatmoPWD", ""), Status::Success);
        EXPECT_EQ(k.readPassword("Skyloom FTP Password", &out), Status::Success);
        EXPECT_EQ(out, longSecret);
        EXPECT_EQ(k.readPassword("NetatmoPWD", &out), Status::Success);
        EXPECT_EQ(out, "");

        EXPECT_EQ(k.removePassword("NetatmoPWD"), Status::Success);
        EXPECT_EQ(k.removePassword("NetatmoPWD"), Status::ItemNotFound);
        EXPECT_EQ(k.readPassword("NetatmoPWD", &out), Status::ItemNotFound);
        // A password needs a key name, so an empty one is refused.
        EXPECT_EQ(k.writePassword("", "x"), Status::Failed);
    }

    QTemporaryDir m_home;
    QString m_previousHome;
};

} // namespace

TEST_F(KeychainTest, MemoryStoreKeepsNothingOnDisk)
{
    Keychain& k = Keychain::sharedInstance();
    k.setBackend(Keychain::makeMemoryBackend());
    exerciseStore(k);
    EXPECT_FALSE(QFileInfo::exists(Paths::secretsFile()));
}

TEST_F(KeychainTest, SecretsFileIsOwnerOnlyAndRoundTrips)
{
    Keychain& k = Keychain::sharedInstance();
    // The folder doesn't exist yet, so the backend has to make it on its first write.
    const QString path = m_home.path() + "/new/secrets.plist";
    k.setBackend(Keychain::makeFileBackend(path));
    exerciseStore(k);
    EXPECT_EQ(modeOf(path), 0600u);

    // A later run finds what was stored.
    k.setBackend(Keychain::makeFileBackend(path));
    QString out;
    EXPECT_EQ(k.readPassword("Skyloom FTP Password", &out), Status::Success);
    EXPECT_TRUE(out.endsWith("pässwörd \"<&>\" 'x'"));
    // The 300 euro signs plus the 18 characters of the ending, counted as characters and not as
    // bytes.
    EXPECT_EQ(out.size(), 300 + 18);
}

TEST_F(KeychainTest, UnreadableSecretsFileIsMovedAside)
{
    const QString path = m_home.path() + "/secrets.plist";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<plist><dict><key>broken");
    }
    Keychain& k = Keychain::sharedInstance();
    k.setBackend(Keychain::makeFileBackend(path));
    QString out;
    // Damaged content reads like an empty store, so the caller sees a missing item and not a
    // failure. The file has been moved aside by the time this read returns.
    EXPECT_EQ(k.readPassword("NetatmoEmail", &out), Status::ItemNotFound);
    EXPECT_TRUE(QFileInfo::exists(path + ".bad"));
    EXPECT_EQ(k.writePassword("NetatmoEmail", "me@example.org"), Status::Success);
    EXPECT_EQ(k.readPassword("NetatmoEmail", &out), Status::Success);
    EXPECT_EQ(out, "me@example.org");
}

// With no session bus there is no keyring service: the system store keeps
// the secrets in the owner-only file beside the settings.
TEST_F(KeychainTest, WithoutAKeyringTheSecretsGoToTheFile)
{
    // The address names a socket in the temporary home that nothing listens on, so connecting must
    // fail. It is set before the system store is chosen below.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_home.path() + "/no-bus").toLocal8Bit());
    Keychain& k = Keychain::sharedInstance();
    k.setBackend(nullptr);
    ASSERT_EQ(k.writePassword("Skyloom FTP Password", "s3cret"), Status::Success);
    EXPECT_TRUE(k.keepsSecretsInFile());
    QString out;
    EXPECT_EQ(k.readPassword("Skyloom FTP Password", &out), Status::Success);
    EXPECT_EQ(out, "s3cret");
    const QString path = Paths::secretsFile();
    EXPECT_EQ(modeOf(path), 0600u);
    // Read straight from the file, to show that the secret is really kept there under its own key.
    EXPECT_EQ(PropertyList::readFile(path).toMap().value("Skyloom FTP Password").toString(), "s3cret");
    EXPECT_EQ(k.removePassword("Skyloom FTP Password"), Status::Success);
    // Removal has to reach the file too; a secret dropped only from memory would be back on the
    // next run.
    EXPECT_FALSE(PropertyList::readFile(path).toMap().contains("Skyloom FTP Password"));
}
