#pragma once

#include <QSysInfo>
#include <QString>

#include <gtest/gtest.h>

// The same test sources build for POSIX and Windows; where the two systems
// really behave differently a test asks at run time which one it runs on.
inline bool on_windows() { return QSysInfo::kernelType() == QLatin1String("winnt"); }

// A failure line is a fixed prefix and the system's own reason. POSIX gives
// the same strerror text everywhere, so there the whole line is checked;
// Windows' texts depend on its version and language (and Wine's are English
// or missing), so there the reason only has to be there.
inline ::testing::AssertionResult is_failure_line(const QString& line, const QString& prefix,
                                                 const QString& posix_reason) {
    const bool holds = on_windows() ? line.startsWith(prefix) && !line.mid(prefix.size()).trimmed().isEmpty()
                                    : line == prefix + posix_reason;
    if (holds) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << '"' << line.toStdString() << "\" is not \"" << prefix.toStdString()
                                         << (on_windows() ? "<the system's reason>" : posix_reason.toStdString())
                                         << '"';
}
