/*
 * Checks the scan that reads installed mods from folder names of the form id_file, and the lookup
 * of one mod by its text id. ServerFolder lays out a temporary tree, scan_installed_mods turns it
 * into a map from mod number to file number and inner folder name, and installed_mod finds an
 * entry in that map. The last test runs the same scan through run_in_background and waits on the
 * event loop for its result.
 */
#include "core/mods/installed_mods.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/app/run_in_background.h"
#include "support/qt_print.h"

namespace {

// A server's install folder holding `paths` below its mods folder; a path
// ending in "/" is a folder, any other a file.
class ServerFolder {
public:
    // Parents are created as needed, so a single path such as
    // "935708_6040989/StandaloneCornu/Content/x.uasset" builds the mod's folder and the inner one
    // too. Failures are EXPECT, as a constructor cannot hold a fatal ASSERT.
    explicit ServerFolder(std::initializer_list<const char*> paths) {
        for (const char* path : paths) {
            const QString full = QDir(mods_folder()).filePath(QString::fromUtf8(path));
            if (full.endsWith(u'/')) {
                EXPECT_TRUE(QDir().mkpath(full)) << path;
            } else {
                EXPECT_TRUE(QDir().mkpath(QFileInfo(full).path())) << path;
                QFile file(full);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path;
            }
        }
    }
    QString mods_folder() const { return installed_mods_folder(dir_.path()); }

private:
    // Deletes the tree when the object goes, so a ServerFolder must outlive each scan of it.
    QTemporaryDir dir_;
};

TEST(InstalledMods, TheFolderIsBelowTheInstallAsTheServerKeepsIt) {
    EXPECT_EQ(installed_mods_folder(QStringLiteral("/srv/ark")),
              QStringLiteral("/srv/ark/ShooterGame/Binaries/Win64/ShooterGame/Mods/83374"));
}

TEST(InstalledMods, EachModsHighestFileWithItsOwnFolderAndNothingElse) {
    // Of the three 935708 folders the highest file number, 6040989, wins. Of two inner folders the
    // first by name is taken, Alpha before Beta, and a lone readme.txt gives no name. The last
    // entries have a sign, a space, a foreign digit or eleven digits, which a lenient number
    // conversion might let through.
    const ServerFolder server({
        "935708_6040989/StandaloneCornu/Content/x.uasset",
        "935708_6000000/OldName/",
        "935708_600000/Older/",  // fewer digits, a smaller number
        "12345_100/",            // nothing inside yet
        "888_5/Beta/",
        "888_5/Alpha/",
        "999_1/readme.txt",
        "022333_7/Zeros/",
        // Passed over.
        "777_1",  // a file
        "abc_1/X/",
        "1_/X/",
        "_1/X/",
        "1_2_3/X/",
        "12345678901_1/X/",
        "2_12345678901/X/",
        "noseparator/X/",
        "3_\xE4\xB8\x80/X/",
        "4_+5/X/",
        "5_ 6/X/",
    });
    const InstalledMods expected = {
        {935708, {6040989, QStringLiteral("StandaloneCornu")}},
        {12345, {100, QString()}},
        {888, {5, QStringLiteral("Alpha")}},
        {999, {1, QString()}},
        {22333, {7, QStringLiteral("Zeros")}},
    };
    const InstalledMods installed = scan_installed_mods(server.mods_folder());
    // Equal sizes plus each expected id being present prove that nothing else was picked up.
    ASSERT_EQ(installed.size(), expected.size());
    for (const auto& [id, mod] : expected) {
        ASSERT_TRUE(installed.contains(id)) << id;
        EXPECT_EQ(installed.at(id).file_id, mod.file_id) << id;
        EXPECT_EQ(installed.at(id).internal_name, mod.internal_name) << id;
    }
    // A list's id finds its mod whatever its leading zeros.
    for (const char* id : {"22333", "022333", "0000022333"})
        EXPECT_EQ(installed_mod(installed, QString::fromLatin1(id)), &installed.at(22333)) << id;
    // The first is a readable id that is not installed, the others are no ids; both give nullptr.
    for (const char* id : {"1", "", "x", "12345678901"})
        EXPECT_EQ(installed_mod(installed, QString::fromLatin1(id)), nullptr) << id;
}

TEST(InstalledMods, AMissingFolderOrAFileInItsPlaceHoldsNothing) {
    QTemporaryDir dir;
    EXPECT_TRUE(scan_installed_mods(dir.filePath(QStringLiteral("missing"))).empty());
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(scan_installed_mods(file.fileName()).empty());
}

TEST(InstalledMods, TheScanRunsInTheBackground) {
    const ServerFolder server({"935708_6040989/StandaloneCornu/"});
    QObject owner;
    std::optional<InstalledMods> result;
    const QString folder = server.mods_folder();
    // The folder is captured by value for the background work, while the result is written by
    // reference, which holds as this function waits for it.
    run_in_background(
        &owner, [folder] { return scan_installed_mods(folder); },
        [&result](InstalledMods installed) { result = std::move(installed); });
    // However busy the machine: the answer comes through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 60'000));
    EXPECT_EQ(result->at(935708).internal_name, QStringLiteral("StandaloneCornu"));
}

}  // namespace
