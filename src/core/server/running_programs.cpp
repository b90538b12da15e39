/*
 * Looks up the given programs once, at construction, and answers from that snapshot, which is not
 * refreshed afterwards.
 */
#include "core/server/running_programs.h"

#include "platform/process_search.h"

RunningPrograms::RunningPrograms(const QStringList& programs) {
    std::vector<std::string> paths;
    for (const QString& program : programs) paths.push_back(program.toStdString());
    const auto found = platform::find_processes_of_each(paths);
    // Results are matched by position; a program with no process keeps an empty list, so asking
    // for it starts no new search.
    for (qsizetype i = 0; i < programs.size(); ++i) found_.insert(programs[i], found[static_cast<std::size_t>(i)]);
}

std::vector<std::int64_t> RunningPrograms::ids_of(const QString& program) const {
    const auto found = found_.constFind(program);
    if (found != found_.cend()) return *found;
    return platform::find_processes(program.toStdString());
}
