#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "core/app/app_context.h"
#include "support/recording_message_boxes.h"

// What the free-space probe of the tests' contexts answers: room for any install.
inline constexpr qint64 GENEROUS_FREE_SPACE = 1024LL * 1024 * 1024 * 1024;

// An application folder in a temporary place (its name holds a space and
// Chinese characters), with a context whose boxes are recorded and whose log
// lines are collected. Its free-space probe finds plenty of room.
class TempAppDir {
public:
    TempAppDir();

    QString path(const QString& relative) const;
    void write(const QString& relative, const QByteArray& bytes) const;  // creates parent folders
    QByteArray read(const QString& relative) const;

    AppContext context;
    RecordingMessageBoxes boxes;
    QStringList log_lines;

private:
    QTemporaryDir temp_;
    QString root_;
};
