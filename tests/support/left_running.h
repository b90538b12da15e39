#pragma once

#include <QDir>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/child_process.h"
#include "support/fake_program.h"

// The fake program installed at `exe` and started from there, as an earlier
// tool or the operator would have left it running; it lingers until the
// object goes, which ends it.
class LeftRunning {
public:
    explicit LeftRunning(const QString& exe) {
        install_fake_program(exe, {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
        process_ = platform::ChildProcess::start(QDir::toNativeSeparators(exe).toStdString(), {}, {}).process;
        if (!process_ || !wait_for_fake_runs(exe, 1)) ADD_FAILURE() << "the fake program did not start";
    }
    ~LeftRunning() {
        if (!process_) return;
        process_->kill();
        process_->wait_for(std::chrono::seconds(10));
    }
    LeftRunning(const LeftRunning&) = delete;
    LeftRunning& operator=(const LeftRunning&) = delete;

    std::int64_t pid() const { return process_ ? process_->id() : -1; }

private:
    std::unique_ptr<platform::ChildProcess> process_;
};
