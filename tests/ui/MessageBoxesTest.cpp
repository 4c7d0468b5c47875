// The plain message box and the error report: caption, icon, buttons, keys,
// placement, and the full-stop rule of the report.

#include "MessageBoxes.h"
#include "UiTestSupport.h"

#include <QScreen>

#include <stdexcept>

using namespace vellomar::testing;

// Checks the two kinds of message box and the wrapper that turns an exception into one. Each box
// test builds its own form and sets up the answer before the call that shows the box, because that
// call returns only once the box is closed. What the box looked like is recorded while it is up
// and compared afterwards.
class MessageBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void errorReportText_data();
    void errorReportText();
    void plainBoxIsAnsweredByEnterAndByEscape_data();
    void plainBoxIsAnsweredByEnterAndByEscape();
    void plainBoxIsCentredOnTheScreen();
    void errorReportShowsTheCriticalIcon();
    void failuresOfACommandEndInTheErrorReport();
};

// The rows fit one rule: a full stop is added when the last character's code is above that of the
// full stop, 2E. Hyphen (2D) and slash (2F) are its two neighbours, so "a-" stays and "/tmp/"
// becomes "/tmp/."; "before" and "after" in the row names mean this order.
void MessageBoxesTest::errorReportText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "No such file or directory" << "No such file or directory.";
    QTest::newRow("digit") << "offset 0000FFFF" << "offset 0000FFFF.";
    QTest::newRow("slash, after the full stop") << "/tmp/" << "/tmp/.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("exclamation mark, before it") << "Input error!" << "Input error!";
    QTest::newRow("closing parenthesis, before it") << "(busy)" << "(busy)";
    QTest::newRow("hyphen, before it") << "a-" << "a-";
    QTest::newRow("non-ASCII letter") << "Datei fehlt: ä" << "Datei fehlt: ä.";
    // With no last character to test, the text stays empty and does not become a lone full stop.
    QTest::newRow("empty") << "" << "";
}

void MessageBoxesTest::errorReportText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorReportText(message), shown);
}

void MessageBoxesTest::plainBoxIsAnsweredByEnterAndByEscape_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void MessageBoxesTest::plainBoxIsAnsweredByEnterAndByEscape() {
    QFETCH(int, key);
    const auto form = ShownForm();
    BoxAnswerer answerer(static_cast<Qt::Key>(key));
    ShowMessage(form.get(), QStringLiteral("Open a file first."));
    const SeenBox box = answerer.Only();
    QCOMPARE(box.Title, QStringLiteral("Vellomar"));
    QCOMPARE(box.Text, QStringLiteral("Open a file first."));
    QCOMPARE(box.Icon, QMessageBox::NoIcon);
    QCOMPARE(box.Buttons, QStringList{"OK"});
}

void MessageBoxesTest::plainBoxIsCentredOnTheScreen() {
    const auto form = ShownForm();
    // Puts the form in the corner, so that a box centred on the form would land away from the
    // screen's centre.
    form->move(0, 0);
    QRect placed;
    // The geometry has to be read before the key press, which closes the box.
    WhenReady(
        form.get(), [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
        [&placed] {
            auto* box = QApplication::activeModalWidget();
            placed = box->geometry();
            QTest::keyClick(box, Qt::Key_Return);
        });
    ShowMessage(form.get(), QStringLiteral("Input error!"));
    const QPoint screenCentre = form->screen()->availableGeometry().center();
    // The distance is the horizontal and vertical offsets added together, so one pixel off each
    // way still passes; integer centres may round that much.
    QVERIFY2((placed.center() - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("box centre %1,%2").arg(placed.center().x()).arg(placed.center().y())));
}

void MessageBoxesTest::errorReportShowsTheCriticalIcon() {
    const auto form = ShownForm();
    BoxAnswerer answerer;
    ShowErrorReport(form.get(), QStringLiteral("Cannot open file \"/x\". No such file or directory"));
    const SeenBox box = answerer.Only();
    QCOMPARE(box.Title, QStringLiteral("Vellomar"));
    QCOMPARE(box.Text, QStringLiteral("Cannot open file \"/x\". No such file or directory."));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Buttons, QStringList{"OK"});
}

void MessageBoxesTest::failuresOfACommandEndInTheErrorReport() {
    const auto form = ShownForm();
    BoxAnswerer answerer;
    bool after = false;
    RunReportingFailures(form.get(), [&after] {
        throw std::runtime_error("Cannot read file \"<a>&b\" at offset 00000010. Input/output error");
        // Reached only if the throw failed to leave the command.
        after = true;
    });
    QVERIFY(!after);
    // Shown as plain text: the path's markup characters stay as they are.
    QCOMPARE(answerer.Only().Text, QStringLiteral("Cannot read file \"<a>&b\" at offset 00000010. Input/output error."));

    bool ran = false;
    RunReportingFailures(form.get(), [&ran] { ran = true; });
    QVERIFY(ran);
    // The answerer is still active and its count is cumulative, so 1 means the successful command
    // showed no box.
    QCOMPARE(answerer.Boxes.size(), 1);
}

QTEST_MAIN(MessageBoxesTest)
#include "MessageBoxesTest.moc"
