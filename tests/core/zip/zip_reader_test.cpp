/*
 * Builds small zips in memory, writes them into a temporary folder and runs ZipReader on them.
 * Failures come back as an optional ZipFailure, so an empty result means success and ASSERT_FALSE
 * marks the calls that must work. open comes first: it checks the names and the caps, and after a
 * refusal the reader offers no entries. The entries it accepts are then passed to read, which
 * hands their bytes to a sink, or to write_file, which makes a new file.
 */
#include "core/zip/zip_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "support/qt_print.h"
#include "support/system_kind.h"
#include "support/zip_of.h"

namespace {

// What a refusal must report. The detail is compared as a whole, so its meaning depends on the
// problem: the name as shown, the cap that was passed, a path or a sentence.
struct Expected {
    ZipProblem problem;
    QString detail;
};

class ZipReaderTest : public ::testing::Test {
protected:
    QString file_of(const QByteArray& zip) {
        // Numbered from 1.zip upwards, so zips made in one test do not overwrite each other.
        const QString path = QDir(temp_.path()).filePath(QStringLiteral("%1.zip").arg(++made_));
        QFile file(path);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(zip);
        return path;
    }
    QString path(const QString& relative) const { return QDir(temp_.path()).filePath(relative); }

    QTemporaryDir temp_;
    int made_ = 0;
};

// A zip of one entry of that name (a folder when it ends in '/').
QByteArray zip_named(const QByteArray& name) { return zip_of({{name, name.endsWith('/') ? "" : "x"}}); }

// libzip writes no NUL or control character into a name: the stored bytes are
// patched after.
QByteArray zip_with_stored_name(const QByteArray& written, const QByteArray& stored) {
    QByteArray zip = zip_named(written);
    // Replaces every occurrence, as a zip keeps the name both at the entry and in its directory at
    // the end. Both names must have the same length, or the lengths and offsets recorded in the
    // zip would no longer fit.
    zip.replace(written, stored);
    return zip;
}

// Each name alone in a zip, read with the same rules whatever the zip is for:
// only a name that stays below the folder it is written into, on Windows as
// on POSIX, and within the caps.
TEST_F(ZipReaderTest, NamesAndCapsOfTheEntries) {
    ZipLimits three_entries;
    three_entries.max_entries = 3;
    ZipLimits two_entries;
    two_entries.max_entries = 2;
    ZipLimits thousand_bytes;
    thousand_bytes.max_unpacked_bytes = 1000;
    ZipLimits fewer_bytes;
    fewer_bytes.max_unpacked_bytes = 999;
    // Three entries, as the folder "b/" counts like a file.
    const QByteArray three = zip_of({{"a", "1"}, {"b/", {}}, {"b/c", "2"}});
    // 600 + 400 = 1000 unpacked bytes: neither entry passes a cap of 999, but their sum does.
    const QByteArray thousand = zip_of({{"a", QByteArray(600, 'a')}, {"b", QByteArray(400, 'b')}});

    struct Case {
        const char* name;
        QByteArray zip;
        ZipLimits limits;
        std::optional<Expected> refused;
    };
    // The detail of an unsafe name is the name itself, with a NUL written out as a backslash and a
    // 0.
    const auto unsafe = [](const char* shown) {
        return Expected{ZipProblem::UnsafeName, QString::fromUtf8(shown)};
    };
    // Rules hold for each part of a name, not just the last: "com1" is refused as a folder. A
    // device name counts in either case and with an extension, so "nul.ark" is refused, but
    // "CONSOLE.ark" merely begins like one and passes. Dots and spaces are allowed inside a part
    // and refused at its end. The patched NUL name gives its length of 17 explicitly, since it
    // would otherwise end at the NUL.
    const Case cases[] = {
        {"steamcmd.exe", zip_named("steamcmd.exe"), {}, {}},
        {"package/", zip_named("package/"), {}, {}},
        {"package/steam_cmd_win32.manifest", zip_named("package/steam_cmd_win32.manifest"), {}, {}},
        {"SavedArks/部落 数据/", zip_named("SavedArks/部落 数据/"), {}, {}},
        {"SavedArks/存档.ark", zip_named("SavedArks/存档.ark"), {}, {}},
        {"SavedArks/v1.2 save.ark", zip_named("SavedArks/v1.2 save.ark"), {}, {}},
        {"SavedArks/CONSOLE.ark", zip_named("SavedArks/CONSOLE.ark"), {}, {}},
        // parts that lead elsewhere
        {"../evil.exe", zip_named("../evil.exe"), {}, unsafe("../evil.exe")},
        {"steamcmd/../../x", zip_named("steamcmd/../../x"), {}, unsafe("steamcmd/../../x")},
        {"SavedArks/a/../../b.ark",
         zip_named("SavedArks/a/../../b.ark"),
         {},
         unsafe("SavedArks/a/../../b.ark")},
        {"SavedArks/./a.ark", zip_named("SavedArks/./a.ark"), {}, unsafe("SavedArks/./a.ark")},
        {"SavedArks//a.ark", zip_named("SavedArks//a.ark"), {}, unsafe("SavedArks//a.ark")},
        {"/SavedArks/a.ark", zip_named("/SavedArks/a.ark"), {}, unsafe("/SavedArks/a.ark")},
        {"\\SavedArks\\a.ark", zip_named("\\SavedArks\\a.ark"), {}, unsafe("\\SavedArks\\a.ark")},
        {"a\\b.exe", zip_named("a\\b.exe"), {}, unsafe("a\\b.exe")},
        {"C:/steamcmd.exe", zip_named("C:/steamcmd.exe"), {}, unsafe("C:/steamcmd.exe")},
        {"SavedArks/C:a.ark", zip_named("SavedArks/C:a.ark"), {}, unsafe("SavedArks/C:a.ark")},
        {"SavedArks/a.ark:stream", zip_named("SavedArks/a.ark:stream"), {}, unsafe("SavedArks/a.ark:stream")},
        // names Windows changes or keeps for devices
        {"steamcmd.exe.", zip_named("steamcmd.exe."), {}, unsafe("steamcmd.exe.")},
        {"SavedArks/a.ark ", zip_named("SavedArks/a.ark "), {}, unsafe("SavedArks/a.ark ")},
        {"NUL", zip_named("NUL"), {}, unsafe("NUL")},
        {"SavedArks/nul.ark", zip_named("SavedArks/nul.ark"), {}, unsafe("SavedArks/nul.ark")},
        {"SavedArks/com1/a.ark", zip_named("SavedArks/com1/a.ark"), {}, unsafe("SavedArks/com1/a.ark")},
        {"SavedArks/a?.ark", zip_named("SavedArks/a?.ark"), {}, unsafe("SavedArks/a?.ark")},
        // shown with their control characters written out
        {"a NUL",
         zip_with_stored_name("SavedArks/a|b.ark", QByteArray("SavedArks/a\0b.ark", 17)),
         {},
         unsafe("SavedArks/a\\0b.ark")},
        // Other control characters never reach the rules: libzip reads a name
        // without the UTF-8 mark as code page 437, where they are glyphs, and
        // finds one in a name with the mark inconsistent.
        {"a control character",
         zip_with_stored_name("SavedArks/存档|.ark", "SavedArks/存档\x1f.ark"),
         {},
         Expected{ZipProblem::Damaged, QString::fromUtf8("文件的目录与内容不一致")}},
        {"an empty name", zip_named(""), {}, unsafe("")},
        // the caps, each just met and just passed
        {"three entries of at most three", three, three_entries, {}},
        {"three entries of at most two", three, two_entries,
         Expected{ZipProblem::TooManyEntries, QStringLiteral("2")}},
        {"1000 bytes of at most 1000", thousand, thousand_bytes, {}},
        {"1000 bytes of at most 999", thousand, fewer_bytes,
         Expected{ZipProblem::TooLarge, QStringLiteral("999")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipReader reader(c.limits);
        const std::optional<ZipFailure> failure = reader.open(file_of(c.zip));
        // Stops on a mismatch, so c.refused can be dereferenced below; the message shows which
        // failure came unexpectedly.
        ASSERT_EQ(failure.has_value(), c.refused.has_value())
            << (failure ? failure->detail.toStdString() : "");
        if (failure) {
            EXPECT_EQ(failure->problem, c.refused->problem);
            EXPECT_EQ(failure->detail, c.refused->detail);
            // One bad name or a passed cap refuses the whole zip: entries that were acceptable in
            // themselves are not offered either.
            EXPECT_TRUE(reader.entries().empty());
        } else {
            EXPECT_FALSE(reader.entries().empty());
        }
    }
}

// What is not a whole zip is told apart from what cannot be found.
TEST_F(ZipReaderTest, MissingAndBrokenFiles) {
    const QByteArray good = zip_of({{"a", "some bytes"}});
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes;
        Expected expected;
    };
    // Half of a zip lacks the directory, which stands at its end, so it gets the same answer as
    // bytes that were no zip to begin with.
    const Case cases[] = {
        {"no file",
         std::nullopt,
         {ZipProblem::Missing, QDir::toNativeSeparators(path(QStringLiteral("1.zip")))}},
        {"not a zip",
         QByteArray("PK but not a zip"),
         {ZipProblem::Damaged, QString::fromUtf8("不是完整的 zip 文件")}},
        {"cut short",
         good.left(good.size() / 2),
         {ZipProblem::Damaged, QString::fromUtf8("不是完整的 zip 文件")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zip_path = path(QStringLiteral("1.zip"));
        // The cases share one path, so the file of an earlier one must not remain for a case that
        // expects none.
        QFile::remove(zip_path);
        if (c.bytes) {
            QFile file(zip_path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.bytes);
        }
        ZipReader reader;
        const std::optional<ZipFailure> failure = reader.open(zip_path);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->problem, c.expected.problem);
        EXPECT_EQ(failure->detail, c.expected.detail);
    }
}

TEST_F(ZipReaderTest, EntriesAreReadWholeAndWrittenAsNewFiles) {
    // 300 × 1024 = 307200 bytes, so that reading has a sizeable entry to report progress on.
    const QByteArray big(300 * 1024, 'b');
    const QString zip_path =
        file_of(zip_of({{"folder/", {}}, {"folder/big.bin", big}, {"run.sh", "#!/bin/sh\n", true}}));
    ZipReader reader;
    ASSERT_FALSE(reader.open(zip_path));
    ASSERT_EQ(reader.entries().size(), 3u);
    EXPECT_TRUE(reader.entries()[0].folder());
    // The folder adds nothing and the script has 10 bytes, line break included: 307210 in all.
    EXPECT_EQ(reader.total_bytes(), big.size() + 10);

    std::vector<std::pair<qint64, qint64>> reports;
    reader.set_progress([&](qint64 done, qint64 total) { reports.emplace_back(done, total); });
    QByteArray read;
    // The sink may be called several times for one entry, so it appends. The empty string it
    // returns means "go on"; any other text stops the read and becomes the failure's detail.
    ASSERT_FALSE(reader.read(reader.entries()[1], [&](const char* data, qint64 length) {
        read.append(data, length);
        return QString();
    }));
    EXPECT_EQ(read, big);
    ASSERT_FALSE(reports.empty());
    // The total is that of the whole zip and not of the entry being read, so reading the big file
    // ends at 307200 of 307210.
    const std::pair<qint64, qint64> last{big.size(), big.size() + 10};
    EXPECT_EQ(reports.back(), last);

    const QString script = path(QStringLiteral("run.sh"));
    ASSERT_FALSE(reader.write_file(reader.entries()[2], script));
    QFile written(script);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "#!/bin/sh\n");
    // The third value given for run.sh marks it as executable, and the written file must keep
    // that. Windows has no such permission bit to compare.
    if (!on_windows()) {
        EXPECT_TRUE(QFileInfo(script).permissions() & QFile::ExeOwner);
    }
    // Never over a file that is there.
    const std::optional<ZipFailure> again = reader.write_file(reader.entries()[2], script);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->problem, ZipProblem::CannotWrite);
    EXPECT_TRUE(again->detail.startsWith(QString::fromUtf8("无法写入 ") + QDir::toNativeSeparators(script)))
        << again->detail.toStdString();
}

// A read stops at the sink's refusal, and at a cancel from another thread.
// (Damaged bytes: the restore's tests, through this reader.)
TEST_F(ZipReaderTest, AReadEndsAtTheSinksRefusalOrACancel) {
    // Declared before the reader, which is given its address, so the flag outlives it.
    std::atomic<bool> cancel{false};
    ZipReader reader({}, &cancel);
    std::optional<ZipFailure> failure;
    // The flag is still false here: the zip has to be open before a read can be cancelled.
    ASSERT_FALSE(reader.open(file_of(zip_of({{"a", "bytes"}}))));
    failure =
        reader.read(reader.entries()[0], [](const char*, qint64) { return QString::fromUtf8("磁盘已满"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->problem, ZipProblem::CannotWrite);
    EXPECT_EQ(failure->detail, QString::fromUtf8("磁盘已满"));

    // The same reader is used again after the refused read, so the second failure must come from
    // the flag and not be left over from the sink.
    cancel = true;
    // Called without a sink, so no refusal can come from there and the cancel is the one thing
    // that ends this read.
    failure = reader.read(reader.entries()[0]);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->problem, ZipProblem::Cancelled);
}

}  // namespace
