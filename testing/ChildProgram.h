// A program a test runs as a process of its own, with its standard output and error
// written to one file in the order the program writes them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace portalix::test {

// Starts `args` (the program's path first) with this process's environment, in which
// `environment`'s entries ("NAME=value") replace or add variables; its process id, or -1
// when it could not be started.
inline pid_t startProgram(std::vector<std::string> args, const std::filesystem::path& output,
                          const std::vector<std::string>& environment = {})
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables = environment;
    for (char** e = environ; *e; ++e) {
        const char* equals = std::strchr(*e, '=');
        size_t nameLength = equals ? static_cast<size_t>(equals - *e) + 1 : std::strlen(*e);
        bool replaced = false;
        for (const auto& v : environment)
            replaced = replaced || v.compare(0, nameLength, *e, nameLength) == 0;
        if (!replaced)
            variables.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace portalix::test
