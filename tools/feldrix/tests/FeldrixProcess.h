// The real feldrix program as a process of its own: started with its arguments, its
// standard output and error written to one file in the order the program writes them,
// waited for, its exit status read.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/TestDatabases.h"

extern char** environ;

namespace feldrix::test {

// Starts the program; `environment` entries ("NAME=value") replace or add to this
// process's own.
inline pid_t StartFeldrix(const std::vector<std::string>& arguments, const std::filesystem::path& output,
                          const std::vector<std::string>& environment = {})
{
    std::vector<std::string> args = {FELDRIX_BIN};
    args.insert(args.end(), arguments.begin(), arguments.end());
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
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, FELDRIX_BIN, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status; -1 when the program did not exit by itself.
inline int WaitFeldrix(pid_t pid)
{
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct FeldrixRun {
    int status;
    std::string output;  // what it printed, standard output and error together
};

inline FeldrixRun RunFeldrix(const std::vector<std::string>& arguments, const std::filesystem::path& output,
                             const std::vector<std::string>& environment = {})
{
    int status = WaitFeldrix(StartFeldrix(arguments, output, environment));
    return {status, TestDatabases::read(output)};
}

// How often `word` stands in `text`.
inline size_t Occurrences(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); !word.empty() && at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

}  // namespace feldrix::test
