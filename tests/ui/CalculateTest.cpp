// Calculate as a user drives it: the two result lines for every read and add
// width, the boxes that stop it, and what each leaves in the result box.

#include "UiTestSupport.h"

#include "vellomar/FormatHex.h"
#include "MemorySource.h"
#include "Reading.h"
#include "ReferencePass.h"
#include "vellomar/ResultLines.h"
#include "TempDir.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace vellomar;
using namespace vellomar::testing;

namespace {

// Eleven distinct bytes, so a shifted range or swapped byte order changes the result. The expected
// texts below are worked out from these values by hand, so a change here means working them out
// again.
const std::vector<std::byte> kFixture = Bytes({0x01, 0x80, 0xFF, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});

// Any count other than 1 or 2 falls through to the four-byte button, so callers pass only 1, 2 or
// 4.
QRadioButton* ReadButton(TForm1& form, int bytes) {
    return bytes == 1 ? form.RadioButton3 : bytes == 2 ? form.RadioButton4 : form.RadioButton5;
}

// The same mapping for the Add AS group, which sets how many low bytes of the sum are shown.
QRadioButton* AddButton(TForm1& form, int bytes) {
    return bytes == 1 ? form.RadioButton6 : bytes == 2 ? form.RadioButton7 : form.RadioButton8;
}

// Selecting the old text first makes the keystrokes replace it instead of adding to it. With an
// empty `text` no key is sent and the old text stays.
void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

// Qt Test calls init before each test function and again before each data row, so no window state
// carries over between rows. A slot ending in _data only fills the table for the slot it is named
// after.
class CalculateTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void twoLinesForEachReadAndAddWidth_data();
    void twoLinesForEachReadAndAddWidth();
    void exactTextOfTheResultBox();
    void inputErrorLeavesTheResultBoxAlone_data();
    void inputErrorLeavesTheResultBoxAlone();
    void invertedRange();
    void noFileHeld();
    void changingOnlyAddAsRepeatsThePass();
    void readErrorGoesToTheErrorReport();

private:
    // Members are destroyed in reverse order, so the window goes before this folder is deleted.
    // The folder serves all the tests of the run.
    TempDir dir_;
    QString fixturePath_;
    std::unique_ptr<TForm1> form_;
    ScriptedChooser chooser_;

    void OpenFixture();
};

void CalculateTest::init() {
    // The fixture is written by the first init only; later calls find the path set and reuse the
    // file.
    if (fixturePath_.isEmpty()) fixturePath_ = QString::fromStdString(dir_.Write("fixture.bin", kFixture));
    form_ = ShownForm();
    chooser_ = {};
    form_->OpenDialog1 = chooser_.Chooser();
    form_->OpenImageDialog1 = chooser_.Chooser();
}

// The answer has to be queued before the click, because the click itself asks the chooser for a
// file. The title check shows that the file was really taken.
void CalculateTest::OpenFixture() {
    chooser_.Answers << fixturePath_;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->windowTitle(), QStringLiteral("fixture.bin"));
}

void CalculateTest::twoLinesForEachReadAndAddWidth_data() {
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("add");
    QTest::addColumn<QString>("mode");
    // Three read widths by three add widths by two range modes give 18 rows.
    for (const int read : {1, 2, 4})
        for (const int add : {1, 2, 4})
            for (const char* mode : {"By Length", "To"})
                QTest::addRow("read %d add %d %s", read, add, mode) << read << add << mode;
}

void CalculateTest::twoLinesForEachReadAndAddWidth() {
    QFETCH(int, read);
    QFETCH(int, add);
    QFETCH(QString, mode);
    OpenFixture();
    // Bytes 1 to 9 either way: from 1 a length of 9, or an inclusive end at 9.
    Type(form_->Edit1, QStringLiteral("1"));
    Type(form_->Edit2, QStringLiteral("9"));
    const bool to = mode == QStringLiteral("To");
    QTest::mouseClick(to ? form_->RadioButton2 : form_->RadioButton1, Qt::LeftButton);
    QTest::mouseClick(ReadButton(*form_, read), Qt::LeftButton);
    QTest::mouseClick(AddButton(*form_, add), Qt::LeftButton);

    // Has to exist before Calculate runs, so that a message box raised by it is recorded and
    // counted below.
    BoxAnswerer answerer;
    QVERIFY(Calculate(*form_));
    QCOMPARE(answerer.Boxes.size(), 0);

    const UnitWidth width = *UnitWidthFromBytes(static_cast<unsigned>(read));
    // The expected report does not depend on the mode, so By Length and To must give the same
    // text. The add width is no part of the pass either: it comes in only when ResultText writes
    // the sum.
    const ChecksumReport expected = ReferencePass(kFixture, {1, 9}, vellomar::testing::Reading(width));
    QCOMPARE(form_->Memo1->toPlainText(),
             QString::fromStdString(ResultText(expected, *UnitWidthFromBytes(static_cast<unsigned>(add)))));
}

void CalculateTest::exactTextOfTheResultBox() {
    OpenFixture();
    Type(form_->Edit1, QStringLiteral("1"));
    Type(form_->Edit2, QStringLiteral("9"));
    // Whatever the user typed there goes too.
    form_->Memo1->setFocus();
    QTest::keyClicks(form_->Memo1, "my notes");
    QVERIFY(Calculate(*form_));
    // No width or mode was clicked, so this also pins the defaults: single bytes, By Length. The
    // bytes 80 to 77 add up to 35A, and a one-byte sum keeps 5A.
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [00000001]=80 to [00000009]=77\n5A\n"));

    QTest::mouseClick(form_->RadioButton5, Qt::LeftButton);
    QTest::mouseClick(form_->RadioButton8, Qt::LeftButton);
    QVERIFY(Calculate(*form_));
    // Nine bytes hold two whole little-endian units, at 1 and 5; the byte 77 left over at 9 is not
    // added. 2210FF80 + 66554433 = 886643B3.
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [00000001]=2210FF80 to [00000005]=66554433\n"
                                                         "886643B3\n"));
}

void CalculateTest::inputErrorLeavesTheResultBoxAlone_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("holdFile");
    QTest::addColumn<bool>("to");
    QTest::addColumn<QString>("field"); // the caption the box names
    QTest::newRow("bad start") << "0x10" << "1" << true << false << "Start From";
    QTest::newRow("bad second") << "0" << "12 " << true << false << "By Length";
    QTest::newRow("bad end") << "0" << "-1" << true << true << "To";
    // With both fields wrong, only the start is reported.
    QTest::newRow("both bad") << "$0" << "g" << true << true << "Start From";
    QTest::newRow("empty start") << "" << "1" << true << false << "Start From";
    QTest::newRow("0x start") << "0x0" << "1" << true << false << "Start From"; // the command line's prefix only
    QTest::newRow("0X second") << "0" << "0X1" << true << false << "By Length";
    // A 1 with sixteen zeros is 2^64, one more than 64 bits can hold.
    QTest::newRow("17 digits") << "0" << "10000000000000000" << true << true << "To";
    QTest::newRow("non-ASCII digit") << "\u0661" << "1" << true << false << "Start From";
    // The fields are checked before anything asks for a file.
    QTest::newRow("bad start, no file") << "g" << "1" << false << false << "Start From";
}

void CalculateTest::inputErrorLeavesTheResultBoxAlone() {
    QFETCH(QString, start);
    QFETCH(QString, second);
    QFETCH(bool, holdFile);
    QFETCH(bool, to);
    QFETCH(QString, field);
    if (holdFile) OpenFixture();
    QTest::mouseClick(to ? form_->RadioButton2 : form_->RadioButton1, Qt::LeftButton);
    form_->Edit1->setText(start);
    form_->Edit2->setText(second);
    // Takes the focus away from both fields, so that the focus check below can pass only if the
    // error moved it to the field at fault.
    form_->Button2->setFocus();

    BoxAnswerer answerer;
    QVERIFY(Calculate(*form_));
    const SeenBox box = answerer.Only();
    QCOMPARE(box.Text, QStringLiteral("Input error!"));
    QCOMPARE(box.Informative, field + QString::fromUtf8(": hexadecimal digits only (0–9, A–F), at most 16 digits."));
    QCOMPARE(form_->focusWidget(), field == QLatin1String("Start From") ? form_->Edit1 : form_->Edit2);
    QCOMPARE(box.Title, QStringLiteral("Vellomar"));
    QCOMPARE(box.Icon, QMessageBox::NoIcon);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Result"));
    QCOMPARE(form_->Edit1->text(), start);
}

void CalculateTest::invertedRange() {
    OpenFixture();
    QVERIFY(Calculate(*form_)); // some lines to keep
    const QString before = form_->Memo1->toPlainText();
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    Type(form_->Edit1, QStringLiteral("5"));
    Type(form_->Edit2, QStringLiteral("3"));

    BoxAnswerer answerer;
    QVERIFY(Calculate(*form_));
    const SeenBox box = answerer.Only();
    QCOMPARE(box.Text, QStringLiteral("The end offset lies before the start offset."));
    QCOMPARE(box.Icon, QMessageBox::NoIcon);
    QCOMPARE(box.Title, QStringLiteral("Vellomar"));
    QCOMPARE(form_->Memo1->toPlainText(), before);

    // An end just below the start is an empty range, not an error.
    Type(form_->Edit2, QStringLiteral("4"));
    QVERIFY(Calculate(*form_));
    // Still the one box from the inverted range; a box for the empty range would make it two.
    QCOMPARE(answerer.Boxes.size(), 1);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [00000005]=\n00\n"));
}

// The fields keep their initial contents, which pass the input check, so Calculate gets as far as
// finding no file.
void CalculateTest::noFileHeld() {
    form_->Memo1->setPlainText(QStringLiteral("typed by the user"));
    BoxAnswerer answerer;
    QVERIFY(Calculate(*form_));
    const SeenBox box = answerer.Only();
    QCOMPARE(box.Text, QStringLiteral("Open a file first."));
    QCOMPARE(box.Icon, QMessageBox::NoIcon);
    QCOMPARE(box.Buttons, QStringList{"OK"});
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("typed by the user"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Checksum"));
}

void CalculateTest::changingOnlyAddAsRepeatsThePass() {
    auto source = std::make_unique<MemorySource>(kFixture, "fixture.bin");
    // The form takes ownership of the source, so this reference is valid only while the form holds
    // it.
    MemorySource& memory = *source;
    form_->HoldSourceFile(std::move(source));
    Type(form_->Edit1, QStringLiteral("1"));
    Type(form_->Edit2, QStringLiteral("9"));
    QTest::mouseClick(form_->RadioButton4, Qt::LeftButton);

    QStringList results;
    // The one-byte width comes round again at the end to show that the wider ones left nothing
    // behind.
    for (QRadioButton* add : {form_->RadioButton6, form_->RadioButton7, form_->RadioButton8, form_->RadioButton6}) {
        QTest::mouseClick(add, Qt::LeftButton);
        const std::size_t readsBefore = memory.Reads();
        QVERIFY(Calculate(*form_));
        QVERIFY(memory.Reads() > readsBefore); // a fresh pass each time
        results << form_->Memo1->toPlainText();
    }
    // The units FF80, 2210, 4433 and 6655 add up to 1CC18; the widths show it as 18, CC18 and
    // 0001CC18. The last unit starts at 7, and the byte at 9 is left over.
    const QString rangeLine = QStringLiteral("Start from [00000001]=FF80 to [00000007]=6655\n");
    QCOMPARE(results, QStringList({rangeLine + "18\n", rangeLine + "CC18\n", rangeLine + "0001CC18\n",
                                   rangeLine + "18\n"}));
}

void CalculateTest::readErrorGoesToTheErrorReport() {
    auto source = std::make_unique<MemorySource>(kFixture, "/data/dump.bin");
    source->FailReadsReaching(4);
    form_->HoldSourceFile(std::move(source));
    form_->Memo1->setPlainText(QStringLiteral("earlier lines\n"));
    // B is eleven, the whole fixture, so the pass has to touch the bytes set to fail. The report
    // gives offset 0, not 4.
    Type(form_->Edit2, QStringLiteral("B"));

    BoxAnswerer answerer;
    QVERIFY(Calculate(*form_));
    const SeenBox box = answerer.Only();
    QCOMPARE(box.Text, QStringLiteral("Cannot read file \"/data/dump.bin\" at offset 00000000. Input/output error."));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Title, QStringLiteral("Vellomar"));
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("earlier lines\n"));

    // The program goes on: a range short of the failing bytes still works.
    Type(form_->Edit2, QStringLiteral("2"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(answerer.Boxes.size(), 1);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [00000000]=01 to [00000001]=80\n81\n"));
}

// The generated main creates the QApplication that widgets need, then runs the slots. The moc
// include has to follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(CalculateTest)
#include "CalculateTest.moc"
