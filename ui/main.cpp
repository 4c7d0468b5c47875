#include "AppTitle.h"
#include "Unit1.h"
#include "vellomar/Version.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kUsage[] = "Usage: vellomar [FILE]\n";
const char kHelp[] = "Opens the Vellomar window, which computes an additive checksum, a CRC,\n"
                     "Fletcher or Adler over a byte range of a file or firmware image, stores it\n"
                     "in a patched copy and finds which checksum an image holds. With FILE, opens\n"
                     "it at start: an Intel HEX, S-record or ELF file (by its first bytes) as\n"
                     "File > Open Firmware Image does, any other file as File > Open File does.\n"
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

// Where Qt would look for an X or Wayland display and none is named, it
// aborts; say so and end with status 1 instead. Another platform (Qt's
// -platform option or QT_QPA_PLATFORM, such as offscreen) is left to Qt.
bool NoDisplay(int argc, char** argv) {
#if defined(_WIN32) || defined(__APPLE__)
    (void)argc;
    (void)argv;
    return false;
#else
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return false;
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (const char* platform = std::getenv("QT_QPA_PLATFORM");
        platform && *platform && std::strncmp(platform, "xcb", 3) != 0 && std::strncmp(platform, "wayland", 7) != 0)
        return false;
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (const int status = AnswerWithoutDisplay(argc, argv); status >= 0) return status;
    if (NoDisplay(argc, argv)) {
        std::fputs("vellomar: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY names one;\n"
                   "start it in a desktop session, or use vellomar-sum, which needs none.\n",
                   stderr);
        return 1;
    }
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
