#include "AppTitle.h"
#include "Unit1.h"
#include "vellomar/Version.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "Usage: vellomar [FILE]\n";
const char kHelp[] = "Opens the Vellomar window, which computes an additive checksum, a CRC,\n"
                     "Fletcher or Adler over a byte range of a file. With FILE, opens it at start: an Intel HEX,\n"
                     "S-record or ELF file (by its first bytes) as File > Open Firmware Image does,\n"
                     "any other file as File > Open File does.\n"
                     "\n"
                     "  -h, --help     display this help and exit\n"
                     "  -V, --version  output version information and exit\n"
                     "\n"
                     "Qt's own options (-platform NAME, ...) are taken too. vellomar-sum(1) does the\n"
                     "same calculations on the command line.\n";

// --help and --version are answered before Qt starts, so they work without
// a display. Returns the exit status, or -1 to go on.
int AnswerWithoutDisplay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) break;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(arg, "-V") == 0 || std::strcmp(arg, "--version") == 0) {
            std::printf("vellomar (Vellomar) %s\n"
                        "Copyright (C) 2026 The Vellomar developers\n"
                        "\n"
                        "License MIT: <https://opensource.org/license/mit>.\n",
                        vellomar::kVersion);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (const int status = AnswerWithoutDisplay(argc, argv); status >= 0) return status;
    QApplication application(argc, argv);
    // The name, not the display name: Qt appends a display name to every
    // window title, and the window's caption must stay exactly its own.
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vellomar.Vellomar"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vellomar.svg")));

    // What is left once Qt has taken its own options: at most one FILE.
    QStringList files = QApplication::arguments().mid(1);
    if (!files.isEmpty() && files.first() == QLatin1String("--"))
        files.removeFirst();
    else if (!files.isEmpty() && files.first().startsWith(QLatin1Char('-')) && files.first() != QLatin1String("-")) {
        std::fprintf(stderr, "vellomar: unknown option %s\n%sTry 'vellomar --help' for more information.\n",
                     qPrintable(files.first()), kUsage);
        return 2;
    }
    if (files.size() > 1) {
        std::fprintf(stderr, "vellomar: one FILE at most\n%sTry 'vellomar --help' for more information.\n", kUsage);
        return 2;
    }

    Form1 = new TForm1;
    Form1->show();
    // Opened once the window shows, so that a failure's box stands over it.
    if (!files.isEmpty()) Form1->OpenAtStart(files.first());
    const int status = application.exec();
    // Destroying the window runs FormDestroy, which releases the held file.
    delete Form1;
    Form1 = nullptr;
    return status;
}
