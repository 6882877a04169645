// The real feldrix program as a process of its own: started with its arguments, its
// standard output and error written to one file in the order the program writes them,
// waited for, its exit status read.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/ChildProgram.h"
#include "testing/TestDatabases.h"

namespace feldrix::test {

// Starts the program; `environment` entries ("NAME=value") replace or add to this
// process's own.
inline pid_t StartFeldrix(const std::vector<std::string>& arguments, const std::filesystem::path& output,
                          const std::vector<std::string>& environment = {})
{
    std::vector<std::string> args = {FELDRIX_BIN};
    args.insert(args.end(), arguments.begin(), arguments.end());
    pid_t pid = portalix::test::startProgram(std::move(args), output, environment);
    EXPECT_GT(pid, 0) << "feldrix did not start";
    return pid;
}

// The exit status; -1 when the program did not exit by itself.
inline int WaitFeldrix(pid_t pid)
{
    if (pid <= 0)
        return -1;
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
