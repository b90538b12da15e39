#pragma once

#include <QString>

#include <functional>

// The tool's one log. Lines go to whatever sink the log panel attaches; until
// then (and whatever goes wrong in the sink) a call does nothing.
class Log {
public:
    using Sink = std::function<void(const QString&)>;

    void attach(Sink sink) { sink_ = std::move(sink); }
    void log(const QString& message) const noexcept;
    void operator()(const QString& message) const noexcept { log(message); }

private:
    Sink sink_;
};
