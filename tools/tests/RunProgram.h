#pragma once

// Runs a program as a user would from a shell: its own process, a working directory, standard input from a
// file, standard output and error captured. And a command of quillbox-cli called in this process, with what it
// prints captured the same way.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quillbox::testsupport {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when the program could not be run or was ended by a signal
    std::string out;
    std::string err;
};

// A command called in this process (a lambda returning its exit status), standard output and error captured.
template <typename F>
ProgramRun runCaptured(F&& command)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = command();
    std::string out = testing::internal::GetCapturedStdout();
    return {status, std::move(out), testing::internal::GetCapturedStderr()};
}

} // namespace quillbox::testsupport

#ifndef _WIN32

namespace quillbox::testsupport {

namespace detail {

inline std::string readAndRemove(int fd, const std::string& path)
{
    std::string bytes;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    ::unlink(path.c_str());
    return bytes;
}

// In a forked child: becomes the program, or ends with status 127.
[[noreturn]] inline void execProgram(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

inline int captureFile(std::string& path)
{
    path = "/tmp/quillbox-run-XXXXXX";
    return ::mkstemp(path.data());
}

} // namespace detail

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory = {}, const std::string& inputFile = "/dev/null")
{
    ProgramRun run;
    std::string outPath;
    std::string errPath;
    const int out = detail::captureFile(outPath);
    const int err = detail::captureFile(errPath);
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(inputFile.c_str(), O_RDONLY);
        if (in < 0 || (!directory.empty() && ::chdir(directory.c_str()) != 0))
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        detail::execProgram(program, args);
    }
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = detail::readAndRemove(out, outPath);
    run.err = detail::readAndRemove(err, errPath);
    return run;
}

#ifdef QUILLBOX_CLI_PROGRAM
// The built quillbox-cli run in directory.
inline ProgramRun runCli(const std::vector<std::string>& args, const std::string& directory)
{
    return runProgram(QUILLBOX_CLI_PROGRAM, args, directory);
}

inline ProgramRun runCli(const std::vector<std::string>& args, const TempDir& dir)
{
    return runCli(args, dir.path().string());
}
#endif

} // namespace quillbox::testsupport

#include <cerrno>
#include <cstdlib>

namespace quillbox::testsupport {

// The same with standard output on a pseudo-terminal (standard error to /dev/null): what a user at a terminal
// sees, with the terminal's LF to CR LF translation. The status is -1 where no terminal can be made.
inline ProgramRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                const std::string& directory)
{
    ProgramRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || !::ptsname(master))
        return run;
    const std::string terminal = ::ptsname(master);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int slave = ::open(terminal.c_str(), O_RDWR);
        const int none = ::open("/dev/null", O_RDWR);
        if (slave < 0 || none < 0 || ::chdir(directory.c_str()) != 0)
            ::_exit(127);
        ::dup2(none, 0);
        ::dup2(slave, 1);
        ::dup2(none, 2);
        detail::execProgram(program, args);
    }
    // Reading ends with EIO once the child has closed the terminal.
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);) {
        if (got > 0)
            run.out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(master);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

} // namespace quillbox::testsupport

#endif
