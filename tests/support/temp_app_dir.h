#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "core/app/app_context.h"
#include "support/recording_message_boxes.h"

// An application folder in a temporary place (its name holds a space and
// Chinese characters), with a context whose boxes are recorded and whose log
// lines are collected.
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
