/*
 * Tests two helpers of the I/O transport interface. The transports registry keeps each non-null
 * transport once, in the order it was first registered, and drops it on unregister.
 * DeleteFolderTree removes a folder with everything beneath it. The transports are made with
 * CreateNoRegister, so the only registrations are the test's own.
 */
#include "report/runtime/lvxIOTransportIntf.h"
#include "report/model/lvxIOTransport.h"
#include "platform/core/Files.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(lvxIOTransportIntf, RegisterListsATransportOnceAndUnregisterRemovesIt)
{
    TlvxIOTransportsCollection registry;
    std::unique_ptr<TlvxCustomIOTransport> a(TlvxCustomIOTransport::CreateNoRegister<TlvxIOTransportFile>());
    std::unique_ptr<TlvxCustomIOTransport> b(TlvxCustomIOTransport::CreateNoRegister<TlvxIOTransportFile>());
    registry.Register(a.get());
    // A null pointer is ignored and the second registration of a is skipped, so four calls leave a
    // count of 2: a first, then b.
    registry.Register(nullptr);
    registry.Register(b.get());
    registry.Register(a.get());
    ASSERT_EQ(registry.Count(), 2);
    EXPECT_EQ(registry[0]->IOTransport, a.get());
    EXPECT_EQ(registry.Items(1)->IOTransport, b.get());
    registry.Unregister(a.get());
    // Unregistering a transport that is already gone changes nothing, and IndexOf then reports -1
    // for it.
    registry.Unregister(a.get());
    ASSERT_EQ(registry.Count(), 1);
    EXPECT_EQ(registry[0]->IOTransport, b.get());
    EXPECT_EQ(registry.IndexOf(a.get()), -1);
}

TEST(lvxIOTransportIntf, DeleteFolderTreeRemovesEverythingBelow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/a/b")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/empty")));
    const QStringList files{root + QStringLiteral("/x.txt"), root + QStringLiteral("/a/.hidden"),
                            root + QStringLiteral("/a/b/readonly.txt")};
    for (const QString &name : files) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Only the owner may read the last file, so the deletion has to cope with a file it cannot
    // write.
    QFile::setPermissions(files.last(), QFileDevice::ReadOwner);
    // A link to a folder outside goes, what it points at stays.
    const QString outside = dir.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link")));

    // The path is written with backslashes and a trailing separator, and the whole tree is still
    // expected to go.
    DeleteFolderTree(dir.path() + QStringLiteral("\\tree\\"));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(DirectoryExists(outside));

    DeleteFolderTree(dir.path() + QStringLiteral("/missing")); // nothing to do
    EXPECT_TRUE(DirectoryExists(dir.path()));
}
