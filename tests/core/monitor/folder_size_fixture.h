#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A steamcmd folder in a temporary place, filled with sparse files.
class FolderSize : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        root_ = QDir(temp_.path()).filePath(QStringLiteral("steam cmd 文件夹"));
        QDir().mkpath(root_);
    }

    QString path(const QString& relative) const { return QDir(root_).filePath(relative); }

    void file(const QString& relative, qint64 length) const {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(length));  // sparse: the length, not the blocks, must count
    }

    QTemporaryDir temp_;
    QString root_;
};

