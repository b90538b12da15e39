/*
 * Splits a command for ChildProcess::start: the first element is the program, the rest its
 * arguments, so the list must not be empty.
 */
#include "core/server/start_program.h"

#include <QDir>

platform::ChildProcess::StartResult start_program(const QStringList& command, const QString& working_dir) {
    std::vector<std::string> arguments;
    for (const QString& argument : command.mid(1)) arguments.push_back(argument.toStdString());
    return platform::ChildProcess::start(command.front().toStdString(), arguments,
                                         QDir::toNativeSeparators(working_dir).toStdString());
}
