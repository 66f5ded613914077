/*
 * Checks that secrets are stored, read back and deleted, and that on disk they stay readable by
 * their owner alone. The first two tests drive the file backend directly, while the last two go
 * through the static SecretStore calls. The store's backend and file path are shared by the whole
 * process, so those tests undo their setting through a ScopeGuard, which also runs when a failed
 * ASSERT returns early.
 */
#include "platform/FileSecretBackend.h"
#include "platform/KeychainSecretBackend.h"
#include "platform/MemorySecretBackend.h"
#include "platform/ScopeGuard.h"
#include "platform/SecretStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st{};
    // 0 matches neither 0600 nor 0700, so a missing path fails the comparisons below.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Drops the file type bits: a regular file's 0100600 becomes 0600.
    return st.st_mode & 0777;
}

TEST(SecretStoreTest, FileBackendKeepsSecretsOwnerOnly)
{
    // Nothing here creates "nested", so the first write has to, and its mode is checked below.
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/nested/secrets.json");
    FileSecretBackend file(path);
    EXPECT_FALSE(file.Read(QStringLiteral("token")).has_value());
    // The quote, the newline and the non-ASCII letter must survive being stored as JSON.
    ASSERT_TRUE(file.Write(QStringLiteral("token"), QStringLiteral("s3cr\"et ü\n")));
    ASSERT_TRUE(file.Write(QStringLiteral("ServerPassword"), QStringLiteral("pw")));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), mode_t(0700));
    EXPECT_EQ(file.Read(QStringLiteral("token")), QStringLiteral("s3cr\"et ü\n"));
    EXPECT_TRUE(file.Delete(QStringLiteral("token")));
    EXPECT_FALSE(file.Read(QStringLiteral("token")).has_value());
    // A second backend on the same path has to read the disk, which shows that deleting one key
    // left the other in the file.
    EXPECT_EQ(FileSecretBackend(path).Read(QStringLiteral("ServerPassword")), QStringLiteral("pw"));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"secrets.json"});
}

TEST(SecretStoreTest, CorruptFileIsMovedAsideNotOverwritten)
{
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/secrets.json");
    {
        // The inner block closes the file, so its bytes are on disk before the backend looks at
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{not json");
    }
    FileSecretBackend file(path);
    ASSERT_TRUE(file.Write(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(file.Read(QStringLiteral("a")), QStringLiteral("b"));
    QFile aside(path + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{not json"));
}

TEST(SecretStoreTest, StoreUsesTheInstalledBackend)
{
    auto memory = std::make_shared<MemorySecretBackend>();
    SecretStore::SetBackend(memory);
    // Without this, later tests in the process would go on using the memory backend.
    ScopeGuard reset([] { SecretStore::SetBackend(nullptr); });
    ASSERT_TRUE(SecretStore::Set(QStringLiteral("k"), QStringLiteral("v")));
    // The test keeps its own pointer to the backend, so it can see that the value arrived there.
    EXPECT_EQ(memory->Keys(), QStringList{"k"});
    EXPECT_EQ(SecretStore::Get(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_TRUE(SecretStore::Remove(QStringLiteral("k")));
    EXPECT_FALSE(SecretStore::Get(QStringLiteral("k")).has_value());
}

TEST(SecretStoreTest, WithoutAKeyringTheStoreFallsBackToTheOwnerOnlyFile)
{
    // The fallback is reached only where no such service runs.
    if (KeychainSecretBackend::SecretServiceRunning())
        GTEST_SKIP() << "a Secret Service runs on this session bus";
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/data/secrets.json");
    SecretStore::SetFilePath(path);
    ScopeGuard reset([] { SecretStore::SetFilePath(QString()); });
    ASSERT_TRUE(SecretStore::Set(QStringLiteral("token"), QStringLiteral("abc")));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(SecretStore::Get(QStringLiteral("token")), QStringLiteral("abc"));
    EXPECT_TRUE(SecretStore::Remove(QStringLiteral("token")));
    EXPECT_FALSE(SecretStore::Get(QStringLiteral("token")).has_value());
}

}  // namespace
