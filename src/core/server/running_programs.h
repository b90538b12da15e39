#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The running processes of some programs, found in one pass over the process
// list: a pass costs about as much as one search (on Windows it opens every
// process), and at start-up every server of the list looks for its own.
// Programs are named by their paths with the system's separators.
class RunningPrograms {
public:
    // Nothing found ahead: every question is a search of its own, then.
    RunningPrograms() = default;
    explicit RunningPrograms(const QStringList& programs);

    // The ids of `program`'s processes, this one excepted; searched now when
    // it was not among the programs this was made for.
    std::vector<std::int64_t> ids_of(const QString& program) const;

private:
    QHash<QString, std::vector<std::int64_t>> found_;
};
