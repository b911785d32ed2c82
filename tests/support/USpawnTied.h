#pragma once
// Starts a program for a test so that it dies with the test: a test ended by a sanitizer report or a
// crash cannot leave its servers running, holding the test's output open and keeping ctest waiting
// until its time-out.

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

// As posix_spawn: 0 and the child's pid in *pid, or an errno value. The child gets SIGTERM when the
// thread that started it ends, so start it from the test's main thread.
inline int SpawnTied(pid_t* pid, char* const argv[], char* const envp[]) {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(127);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    *pid = child;
    return 0;
}
