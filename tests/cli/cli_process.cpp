/*
 * Runs the command-line tool in a child process and returns its exit status or signal, output and
 * running time as an Outcome. Started directly or through the shell, the child gets its whole
 * input and then end of file before Collect waits for it and kills it at the timeout.
 */
#include "tests/cli/cli_process.h"

#include <sys/wait.h>

namespace clitest {

namespace {

ChildOptions Options(const std::string& stdoutFile, bool asNobody, const std::string& locale) {
    ChildOptions options;
    options.stdoutFile = stdoutFile;
    options.asNobody = asNobody;
    // GNU gettext lets LANGUAGE override the message language of a locale other than C, so an
    // inherited value could defeat LC_ALL.
    options.unset = {"LANGUAGE"};
    options.set = {{"LC_ALL", locale}};
    return options;
}

Outcome Collect(ChildProcess& process, std::chrono::milliseconds timeout) {
    int status = process.Wait(timeout);
    const bool timedOut = status == -1;
    if (timedOut) status = process.Kill();
    Outcome o;
    o.exited = !timedOut && WIFEXITED(status);
    if (WIFEXITED(status)) o.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.out = process.Stdout();
    o.err = process.Stderr();
    o.took = process.Took();
    return o;
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& input, const std::string& stdoutFile,
                       bool asNobody, const std::string& locale)
    : process_(PELIDROMECTL_BINARY, args, Options(stdoutFile, asNobody, locale)) {
    // Small inputs only: they fit the pipe, so this cannot block.
    process_.Input(input);
    process_.CloseInput();
}

Outcome CliProcess::Wait(std::chrono::milliseconds timeout) { return Collect(process_, timeout); }

Outcome RunCliRedirected(const std::vector<std::string>& args, const std::string& redirection,
                         const std::string& input) {
    // The tool's path becomes $0 and the arguments follow as $@, so the shell parses only the
    // redirection. With exec the tool replaces the shell, and the status or signal collected is
    // its own.
    std::vector<std::string> shellArgs{"-c", "exec \"$0\" \"$@\" " + redirection, PELIDROMECTL_BINARY};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    ChildProcess process("/bin/sh", shellArgs);
    process.Input(input);
    process.CloseInput();
    return Collect(process, std::chrono::milliseconds(20000));
}

Outcome RunCli(const std::vector<std::string>& args, const std::string& input) {
    return CliProcess(args, input).Wait();
}

Outcome RunCliAsNobody(const std::vector<std::string>& args) { return CliProcess(args, "", "", true).Wait(); }

Outcome RunCliIn(const std::string& locale, const std::vector<std::string>& args) {
    return CliProcess(args, "", "", false, locale).Wait();
}

}  // namespace clitest
