// The picture of the window docs/window.md shows: the window after
// Calculate over a 16-byte file, with its Options menu open, drawn by Qt
// into one image. The test checks what the picture shows (the menu bar's
// menus, the Options menu's entries, the result); with VELLOMAR_WINDOW_PICTURE
// set to a path it also saves the picture there:
//   VELLOMAR_WINDOW_PICTURE=docs/window.png xvfb-run build/tests/ui/WindowPictureTest

#include "UiTestSupport.h"

#include "TempDir.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>

using namespace vellomar::testing;

class WindowPictureTest : public QObject {
    Q_OBJECT

private slots:
    void windowWithItsMenus();
};

void WindowPictureTest::windowWithItsMenus() {
    TempDir dir;
    std::vector<std::byte> bytes;
    for (int i = 1; i <= 16; ++i) bytes.push_back(static_cast<std::byte>(i));
    const QString path = QString::fromStdString(dir.Write("firmware.bin", bytes));
    std::unique_ptr<TForm1> form = ShownForm();
    form->OpenDialog1 = [path](QWidget*, const QString&) { return std::optional<QString>(path); };
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QVERIFY(Calculate(*form));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Start from [00000000]=01 to [0000000F]=10\n88\n"));

    QStringList titles;
    QMenu* options = nullptr;
    for (QAction* action : form->menuBar()->actions()) {
        titles << action->text();
        if (action->text() == QStringLiteral("&Options")) options = action->menu();
    }
    QCOMPARE(titles, QStringList({"&File", "&Edit", "&Options", "&Tools", "&Help"}));
    QVERIFY(options);
    QStringList entries;
    for (QAction* action : options->actions())
        if (!action->isSeparator()) entries << action->text();
    QCOMPARE(entries, QStringList({"Byte Order", "Result", "Algorithm", "Exclude Ranges...", "Pad Range with Fill Byte"}));

    // The window, and the menu below its title as it drops down.
    const QPixmap window = form->grab();
    options->ensurePolished();
    options->adjustSize();
    const QPixmap menu = options->grab();
    const QRect title = form->menuBar()->actionGeometry(form->menuBar()->actions().at(2));
    const QPoint at = form->menuBar()->mapTo(form.get(), title.bottomLeft() + QPoint(0, 1));
    QImage picture(std::max(window.width(), at.x() + menu.width()), std::max(window.height(), at.y() + menu.height()),
                   QImage::Format_RGB32);
    picture.fill(form->palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, window);
    painter.drawPixmap(at, menu);
    painter.end();
    QVERIFY(!window.isNull() && !menu.isNull());
    QVERIFY(picture.width() >= 576 && picture.height() >= 285);
    if (const QByteArray out = qgetenv("VELLOMAR_WINDOW_PICTURE"); !out.isEmpty())
        QVERIFY(picture.save(QString::fromLocal8Bit(out), "PNG"));
}

QTEST_MAIN(WindowPictureTest)
#include "WindowPictureTest.moc"
