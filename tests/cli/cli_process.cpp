#include "tests/cli/cli_process.h"

#include <sys/wait.h>

namespace clitest {

namespace {

ChildOptions Options(const std::string& stdoutFile, bool asNobody, const std::string& locale) {
    ChildOptions options;
    options.stdoutFile = stdoutFile;
    options.asNobody = asNobody;
    options.unset = {"LANGUAGE"};
    options.set = {{"LC_ALL", locale}};
    return options;
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& input, const std::string& stdoutFile,
                       bool asNobody, const std::string& locale)
    : process_(PELIDROMECTL_BINARY, args, Options(stdoutFile, asNobody, locale)) {
    // Small inputs only: they fit the pipe, so this cannot block.
    process_.Input(input);
    process_.CloseInput();
}

Outcome CliProcess::Wait(std::chrono::milliseconds timeout) {
    int status = process_.Wait(timeout);
    const bool timedOut = status == -1;
    if (timedOut) status = process_.Kill();
    Outcome o;
    o.exited = !timedOut && WIFEXITED(status);
    if (WIFEXITED(status)) o.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.out = process_.Stdout();
    o.err = process_.Stderr();
    o.took = process_.Took();
    return o;
}

Outcome RunCli(const std::vector<std::string>& args, const std::string& input) {
    return CliProcess(args, input).Wait();
}

Outcome RunCliAsNobody(const std::vector<std::string>& args) { return CliProcess(args, "", "", true).Wait(); }

Outcome RunCliIn(const std::string& locale, const std::vector<std::string>& args) {
    return CliProcess(args, "", "", false, locale).Wait();
}

}  // namespace clitest
