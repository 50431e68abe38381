/*
 * Runs a program to completion in a forked child and hands back its exit status, output text and
 * peak memory. The child points its output at two scratch files and execs; the parent blocks in
 * wait4, then reads the files while the scratch directory is still in scope.
 */
#include "tests/support/tool_run.h"

#include "tests/support/test_files.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& directory) {
    // Output goes to files rather than pipes, so a talkative tool never blocks.
    ScratchDir capture;
    const std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        // Follows the opening of the capture files, so their paths resolve in the parent's
        // directory, while a relative program path resolves in the new one.
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        alarm(TOOL_TIME_LIMIT_S); // kept across exec: a tool that hangs is ended
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ToolRun run = {-1, "", "", 0};
    int status = 0;
    struct rusage usage;
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.peakKib = usage.ru_maxrss;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}
