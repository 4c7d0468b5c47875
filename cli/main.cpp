#include "ExitCodes.h"
#include "HelpText.h"
#include "RunCli.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace vellomar::cli;
    // A write past the file-size limit then fails with EFBIG, which --store
    // reports after removing its temporary file, instead of killing the
    // program and leaving the file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // Whatever escapes the command is a fault of the program, not of a file
    // or of the command line: said as such, with its own status, instead of
    // an abort.
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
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
