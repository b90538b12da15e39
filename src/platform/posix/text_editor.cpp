#include "platform/text_editor.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace platform {

std::string default_text_editor() { return "xdg-open"; }

std::optional<std::string> open_in_text_editor(const std::string& editor, const std::string& path) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own, so a signal to the tool's terminal does not reach it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::string program = editor;
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::string(std::strerror(error));

    // Nobody waits for the editor; this only collects its exit status so it
    // leaves no zombie behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return std::nullopt;
}

}  // namespace platform
