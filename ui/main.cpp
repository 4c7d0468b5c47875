#include "AppTitle.h"
#include "Unit1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The name, not the display name: Qt appends a display name to every
    // window title, and the window's caption must stay exactly its own.
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vellomar.Vellomar"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vellomar.svg")));

    Form1 = new TForm1;
    Form1->show();
    const int status = application.exec();
    // Destroying the window runs FormDestroy, which releases the held file.
    delete Form1;
    Form1 = nullptr;
    return status;
}
