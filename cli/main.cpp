#include "ExitCodes.h"
#include "HelpText.h"
#include "RunCli.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "WindowsConsole.h"
#endif

namespace {

int Run(const std::vector<std::string>& args) {
    using namespace vellomar::cli;
#ifdef SIGXFSZ
    // A write past the file-size limit then fails with EFBIG, which --store
    // reports after removing its temporary file, instead of killing the
    // program and leaving the file behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Whatever escapes the command is a fault of the program, not of a file
    // or of the command line: said as such, with its own status, instead of
    // an abort.
    try {
        return RunCli(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << kProgram << ": internal error: " << e.what() << '\n';
    } catch (...) {
        std::cout.flush();
        std::cerr << kProgram << ": internal error: an unknown exception\n";
    }
    return kExitInternal;
}

} // namespace

#ifdef _WIN32
// Windows hands the arguments over as UTF-16: they become UTF-8 here, once,
// and everything after sees the same bytes as on other systems.
int wmain(int argc, wchar_t** argv) { return Run(vellomar::cli::PrepareWindowsConsole(argc, argv)); }
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)); }
#endif
