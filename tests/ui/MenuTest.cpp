// The menus: every option changes the next Calculate's lines exactly as
// vellomar-sum with the matching options gives them (the command line, run
// in this process, is the oracle), the status line tells which options are
// off their start, Copy Result, the Exclude Ranges dialog's checks, About,
// and Open Firmware Image with its fields, its failures and its fill byte.

#include "UiTestSupport.h"

#include "vellomar/FormatHex.h"
#include "MemorySource.h"
#include "MessageBoxes.h"
#include "RunCli.h"
#include "TempDir.h"
#include "vellomar/Version.h"

#include <QGroupBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStatusBar>

#include <cstring>
#include <sstream>
#include <stdexcept>

using namespace vellomar;
using namespace vellomar::testing;

namespace {


// 64 bytes with no two alike in a row, so that byte order, exclusions and
// the fill all show in the lines.
std::vector<std::byte> Fixture() {
    std::vector<std::byte> bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i * 37 + 11);
    return bytes;
}

// What vellomar-sum prints for `args` (and the file) on standard output.
QString CliLines(QStringList args, const QString& file) {
    std::vector<std::string> argv;
    args << file;
    for (const QString& arg : args) argv.push_back(arg.toStdString());
    std::ostringstream out, err;
    const int status = cli::RunCli(argv, out, err);
    if (status != cli::kExitOk) return QStringLiteral("exit %1: %2").arg(status).arg(QString::fromStdString(err.str()));
    return QString::fromStdString(out.str());
}

QRadioButton* WidthButton(TForm1& form, bool add, int bytes) {
    if (add) return bytes == 1 ? form.RadioButton6 : bytes == 2 ? form.RadioButton7 : form.RadioButton8;
    return bytes == 1 ? form.RadioButton3 : bytes == 2 ? form.RadioButton4 : form.RadioButton5;
}

ExcludeRangesDialog* ShownExcludeDialog() {
    auto* dialog = qobject_cast<ExcludeRangesDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// What became of one visit to Options > Exclude Ranges.
struct ExcludeVisit {
    QString RangesShown; // the texts the dialog opened with
    QString FillShown;
    QStringList Errors; // each refusal, in turn
};

// Opens Exclude Ranges and types each pair of ranges text and fill in turn,
// pressing OK after each, until the dialog accepts; Cancel when `cancel`.
ExcludeVisit VisitExcludeRanges(TForm1& form, QList<QPair<QString, QString>> entries, bool cancel = false) {
    ExcludeVisit visit;
    WhenReady(
        &form, [] { return ShownExcludeDialog() != nullptr; },
        [&visit, entries, cancel] {
            ExcludeRangesDialog* dialog = ShownExcludeDialog();
            visit.RangesShown = dialog->RangesEdit->toPlainText();
            visit.FillShown = dialog->FillEdit->text();
            for (const auto& [ranges, fill] : entries) {
                dialog->RangesEdit->setPlainText(ranges);
                dialog->FillEdit->setText(fill);
                if (cancel) break;
                dialog->Buttons->button(QDialogButtonBox::Ok)->click();
                if (!dialog->isVisible()) return;
                visit.Errors << dialog->ErrorLabel->text();
            }
            dialog->Buttons->button(QDialogButtonBox::Cancel)->click();
        });
    form.ExcludeRangesAction->trigger();
    return visit;
}

// An image opener that gives a memory image of `bytes` at `lowest`, or
// throws `failure` when it is set; records the fills it was asked for.
struct FakeImages {
    std::uint64_t Lowest = 0;
    std::vector<std::byte> Bytes;
    QString Failure;
    QList<int> Fills;

    FirmwareImageOpener Opener() {
        return [this](const std::string& path, std::byte fill) {
            Fills << std::to_integer<int>(fill);
            if (!Failure.isEmpty()) throw std::runtime_error(Failure.toStdString());
            std::vector<std::byte> memory(Lowest, fill);
            memory.insert(memory.end(), Bytes.begin(), Bytes.end());
            return FirmwareImage{std::make_unique<MemorySource>(memory, path), {Lowest, Bytes.size()}};
        };
    }
};

} // namespace

class MenuTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void optionsGiveTheCommandLinesLines_data();
    void optionsGiveTheCommandLinesLines();
    void algorithmsGiveTheCommandLinesLines_data();
    void algorithmsGiveTheCommandLinesLines();
    void statusLineAppearsAndGoes();
    void padRangeReadsTheRangeAsGiven_data();
    void padRangeReadsTheRangeAsGiven();
    void copyResult();
    void excludeRangesDialogChecksEveryEntry();
    void about();
    void openFirmwareImageFillsTheFields_data();
    void openFirmwareImageFillsTheFields();
    void damagedImageChangesNothing();
    void newFillOpensTheHeldImageAgain();
    void imagesThroughTheEngine();

private:
    TempDir dir_;
    QString fixture_;
    std::unique_ptr<TForm1> form_;
    ScriptedChooser chooser_;
    FakeImages images_;
};

void MenuTest::init() {
    if (fixture_.isEmpty()) fixture_ = QString::fromStdString(dir_.Write("menu fixture.bin", Fixture()));
    form_ = ShownForm();
    chooser_ = {};
    images_ = {};
    form_->OpenDialog1 = chooser_.Chooser();
    form_->OpenImageDialog1 = chooser_.Chooser();
    form_->OpenImage1 = images_.Opener();
}

void MenuTest::cleanup() { form_.reset(); }

void MenuTest::optionsGiveTheCommandLinesLines_data() {
    QTest::addColumn<QString>("order");   // "" or "big"
    QTest::addColumn<QString>("form");    // "sum", "twos" or "ones"
    QTest::addColumn<QString>("ranges");  // the dialog's text, one a line
    QTest::addColumn<QString>("fill");    // the dialog's fill
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("add");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("to");
    QTest::addColumn<QString>("status");

    QTest::newRow("start values") << "" << "sum" << "" << "00" << 1 << 1 << "0" << "40" << false << "";
    QTest::newRow("start values, read 4 add 4") << "" << "sum" << "" << "00" << 4 << 4 << "3" << "3B" << true << "";
    QTest::newRow("big-endian, read 2 add 2")
        << "big" << "sum" << "" << "00" << 2 << 2 << "1" << "20" << false << "Big-endian";
    QTest::newRow("big-endian, read 4 add 1")
        << "big" << "sum" << "" << "00" << 4 << 1 << "0" << "40" << false << "Big-endian";
    QTest::newRow("two's complement") << "" << "twos" << "" << "00" << 1 << 1 << "0" << "40" << false
                                      << "Two's complement";
    QTest::newRow("ones' complement, read 4 add 4")
        << "" << "ones" << "" << "00" << 4 << 4 << "0" << "40" << false << "Ones' complement";
    QTest::newRow("one range excluded, fill FF")
        << "" << "sum" << "4-7" << "FF" << 2 << 2 << "0" << "40" << false << "1 range excluded, fill FF";
    QTest::newRow("two ranges, both forms, To")
        << "" << "sum" << "10+4\n  \n 3C-3F " << "5a" << 1 << 4 << "2" << "3E" << true
        << "2 ranges excluded, fill 5A";
    QTest::newRow("fill alone") << "" << "sum" << "" << "A5" << 1 << 1 << "0" << "40" << false << "Fill A5";
    QTest::newRow("everything") << "big" << "twos" << "0+2\n20-2F" << "C3" << 4 << 2 << "0" << "40" << false
                                << QString::fromUtf8("Big-endian \u00B7 Two's complement \u00B7 2 ranges excluded, fill C3");
}

// Each option as a user sets it (menus, the dialog, the radio buttons and
// the fields), then Calculate; vellomar-sum with the same settings gives
// the same two lines.
void MenuTest::optionsGiveTheCommandLinesLines() {
    QFETCH(QString, order);
    QFETCH(QString, form);
    QFETCH(QString, ranges);
    QFETCH(QString, fill);
    QFETCH(int, read);
    QFETCH(int, add);
    QFETCH(QString, start);
    QFETCH(QString, second);
    QFETCH(bool, to);
    QFETCH(QString, status);

    chooser_.Answers << fixture_;
    form_->OpenFileAction->trigger();
    QCOMPARE(form_->windowTitle(), QStringLiteral("menu fixture.bin"));
    if (order == QStringLiteral("big")) form_->BigEndianAction->trigger();
    if (form == QStringLiteral("twos")) form_->TwosComplementAction->trigger();
    if (form == QStringLiteral("ones")) form_->OnesComplementAction->trigger();
    if (!ranges.isEmpty() || fill != QStringLiteral("00")) {
        const ExcludeVisit visit = VisitExcludeRanges(*form_, {{ranges, fill}});
        QCOMPARE(visit.Errors, QStringList());
    }
    QTest::mouseClick(WidthButton(*form_, false, read), Qt::LeftButton);
    QTest::mouseClick(WidthButton(*form_, true, add), Qt::LeftButton);
    QTest::mouseClick(to ? form_->RadioButton2 : form_->RadioButton1, Qt::LeftButton);
    form_->Edit1->setText(start);
    form_->Edit2->setText(second);
    QVERIFY(Calculate(*form_));

    QStringList args{"--read", QString::number(read), "--add", QString::number(add), "--start", start,
                     to ? "--to" : "--length", second};
    if (!order.isEmpty()) args << "--endian" << order;
    args << "--form" << form << "--fill" << fill;
    for (const QString& line : ranges.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty()) args << "--exclude" << line.trimmed();
    const QString expected = CliLines(args, fixture_);
    QVERIFY2(!expected.startsWith(QStringLiteral("exit")), qPrintable(expected));
    QCOMPARE(form_->Memo1->toPlainText(), expected);

    QCOMPARE(form_->StatusLine->text(), status);
    QCOMPARE(form_->statusBar()->isVisible(), !status.isEmpty());
}

void MenuTest::algorithmsGiveTheCommandLinesLines_data() {
    QTest::addColumn<QString>("algorithm"); // the menu entry
    QTest::addColumn<QString>("order");     // "" or "big"
    QTest::addColumn<int>("read");
    QTest::addColumn<QString>("status");

    QTest::newRow("CRC-32") << "CRC-32/ISO-HDLC" << "" << 1 << "CRC-32/ISO-HDLC";
    QTest::newRow("CRC-32/MPEG-2 over little-endian words")
        << "CRC-32/MPEG-2" << "" << 4 << "CRC-32/MPEG-2";
    QTest::newRow("CRC-16/MODBUS over big-endian halfwords")
        << "CRC-16/MODBUS" << "big" << 2 << QString::fromUtf8("CRC-16/MODBUS \u00B7 Big-endian");
    QTest::newRow("Adler-32") << "adler-32" << "" << 1 << "adler-32";
}

// Another algorithm than the sum, chosen from the menu, gives the lines of
// vellomar-sum --algorithm; Add AS and the sum's form do not apply to it.
void MenuTest::algorithmsGiveTheCommandLinesLines() {
    QFETCH(QString, algorithm);
    QFETCH(QString, order);
    QFETCH(int, read);
    QFETCH(QString, status);

    chooser_.Answers << fixture_;
    form_->OpenFileAction->trigger();
    QAction* chosen = nullptr;
    for (QAction* action : form_->AlgorithmActions)
        if (action->text() == algorithm) chosen = action;
    QVERIFY2(chosen, qPrintable(algorithm));
    form_->TwosComplementAction->trigger(); // no longer applies
    chosen->trigger();
    if (order == QStringLiteral("big")) form_->BigEndianAction->trigger();
    QTest::mouseClick(WidthButton(*form_, false, read), Qt::LeftButton);
    QVERIFY(!form_->GroupBox3->isEnabled());
    QVERIFY(!form_->ResultMenu->isEnabled());
    QVERIFY(Calculate(*form_));

    QStringList args{"--algorithm", algorithm, "--read", QString::number(read)};
    if (!order.isEmpty()) args << "--endian" << order;
    const QString expected = CliLines(args, fixture_);
    QVERIFY2(!expected.startsWith(QStringLiteral("exit")), qPrintable(expected));
    QCOMPARE(form_->Memo1->toPlainText(), expected);
    QCOMPARE(form_->StatusLine->text(), status);

    form_->AlgorithmActions.front()->trigger();
    QVERIFY(form_->GroupBox3->isEnabled());
    QVERIFY(form_->ResultMenu->isEnabled());
}

// Shown while an option is off its start, beside the result and below the
// client area, which stays where it was; gone, and the window as small as
// before, once every option is back.
void MenuTest::statusLineAppearsAndGoes() {
    const QSize start = form_->size();
    const QPoint clientArea = form_->ClientArea->pos();
    form_->BigEndianAction->trigger();
    QVERIFY(form_->statusBar()->isVisible());
    QCOMPARE(form_->StatusLine->text(), QStringLiteral("Big-endian"));
    QTRY_VERIFY_WITH_TIMEOUT(form_->height() > start.height(), kPatience);
    QCOMPARE(form_->width(), start.width());
    QCOMPARE(form_->ClientArea->pos(), clientArea);
    QCOMPARE(form_->ClientArea->size(), QSize(576, 285));
    QVERIFY(form_->statusBar()->geometry().top() >= clientArea.y() + 285);

    form_->OnesComplementAction->trigger();
    QCOMPARE(form_->StatusLine->text(), QString::fromUtf8("Big-endian \u00B7 Ones' complement"));
    VisitExcludeRanges(*form_, {{QStringLiteral("8+8"), QStringLiteral("00")}});
    QCOMPARE(form_->StatusLine->text(),
             QString::fromUtf8("Big-endian \u00B7 Ones' complement \u00B7 1 range excluded, fill 00"));

    form_->LittleEndianAction->trigger();
    form_->SumAction->trigger();
    QVERIFY(form_->statusBar()->isVisible());
    VisitExcludeRanges(*form_, {{QString(), QStringLiteral("00")}});
    QVERIFY(!form_->statusBar()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(form_->size(), start, kPatience);
    QCOMPARE(form_->ClientArea->pos(), clientArea);
}

void MenuTest::padRangeReadsTheRangeAsGiven_data() {
    QTest::addColumn<bool>("image"); // the fixture as an Intel HEX image at 1000, else the binary
    QTest::addColumn<bool>("pad");
    QTest::addColumn<QString>("status");
    QTest::newRow("binary, clipped") << false << false << "Fill A5";
    QTest::newRow("binary, padded") << false << true << QString::fromUtf8("Fill A5 \u00B7 Range padded");
    QTest::newRow("image, clipped") << true << false << "Fill A5";
    QTest::newRow("image, padded") << true << true << QString::fromUtf8("Fill A5 \u00B7 Range padded");
}

// A range given 16 bytes past the data: clipped to the data, as
// vellomar-sum without --pad; or read as given, the bytes past the data as
// the fill byte, as vellomar-sum --pad reads it. Either way the two lines
// are the command line's, and padded the sum grows by the fill's 16 bytes.
void MenuTest::padRangeReadsTheRangeAsGiven() {
    QFETCH(bool, image);
    QFETCH(bool, pad);
    QFETCH(QString, status);

    QString file = fixture_;
    QStringList args{"--add", "4", "--fill", "A5", "--length", "50"};
    if (image) {
        form_->OpenImage1 = OpenFirmwareImage;
        const std::vector<std::byte> bytes = Fixture();
        std::string text;
        for (std::size_t at = 0; at < bytes.size(); at += 16) {
            unsigned check = 16 + ((0x1000 + at) >> 8) + ((0x1000 + at) & 0xFF);
            text += ":10" + FormatHex(0x1000 + at, 4) + "00";
            for (std::size_t i = 0; i < 16; ++i) {
                text += FormatHex(std::to_integer<unsigned>(bytes[at + i]), 2);
                check += std::to_integer<unsigned>(bytes[at + i]);
            }
            text += FormatHex((0x100 - (check & 0xFF)) & 0xFF, 2) + "\n";
        }
        text += ":00000001FF\n";
        std::vector<std::byte> data(text.size());
        std::memcpy(data.data(), text.data(), text.size());
        file = QString::fromStdString(dir_.Write("pad fixture.hex", data));
        chooser_.Answers << file;
        form_->OpenImageAction->trigger();
        QCOMPARE(form_->Edit1->text(), QStringLiteral("00001000"));
        args << "--input" << "ihex" << "--start" << "1000";
    } else {
        chooser_.Answers << file;
        form_->OpenFileAction->trigger();
        args << "--start" << "0";
    }
    QCOMPARE(VisitExcludeRanges(*form_, {{QString(), QStringLiteral("A5")}}).Errors, QStringList());
    QVERIFY(!form_->PadRangeAction->isChecked());
    if (pad) form_->PadRangeAction->trigger();
    QTest::mouseClick(form_->RadioButton8, Qt::LeftButton);
    form_->Edit2->setText(QStringLiteral("50"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->StatusLine->text(), status);

    const QString lines = form_->Memo1->toPlainText();
    if (pad) args << "--pad";
    const QString expected = CliLines(args, file);
    QVERIFY2(!expected.startsWith(QStringLiteral("exit")), qPrintable(expected));
    QCOMPARE(lines, expected);
    const std::uint64_t base = image ? 0x1000 : 0;
    const QString last = QString::fromStdString(FormatHex(base + (pad ? 0x4F : 0x3F), 8));
    QVERIFY2(lines.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral(" to [") + last + QStringLiteral("]=")),
             qPrintable(lines));

    // Over the same range the other way: the sums differ by the 16 fill bytes.
    form_->PadRangeAction->trigger();
    QVERIFY(Calculate(*form_));
    const auto value = [](const QString& text) { return text.section(QLatin1Char('\n'), 1, 1).toULongLong(nullptr, 16); };
    const std::uint64_t padded = value(pad ? lines : form_->Memo1->toPlainText());
    const std::uint64_t clipped = value(pad ? form_->Memo1->toPlainText() : lines);
    QCOMPARE(padded - clipped, std::uint64_t{16 * 0xA5});
}

void MenuTest::copyResult() {
    chooser_.Answers << fixture_;
    form_->OpenFileAction->trigger();
    QVERIFY(Calculate(*form_));
    const QString lines = form_->Memo1->toPlainText();
    QCOMPARE(lines.count(QLatin1Char('\n')), 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    form_->CopyResultAction->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines);
}

// A wrong entry keeps the dialog open and names itself; nothing changes
// until OK is accepted, and Cancel changes nothing. The dialog opens with
// the entries as accepted.
void MenuTest::excludeRangesDialogChecksEveryEntry() {
    const ExcludeVisit first = VisitExcludeRanges(
        *form_, {{QStringLiteral("10-1F\n20-"), QStringLiteral("00")},
                 {QStringLiteral("10-1F\n\n30-2F"), QStringLiteral("00")},
                 {QStringLiteral("0x10+4"), QStringLiteral("00")},
                 {QStringLiteral("10+4"), QStringLiteral("100")},
                 {QStringLiteral("10+4"), QString()},
                 {QStringLiteral(" 10+4 \n30-3F"), QStringLiteral("ff")}});
    QCOMPARE(first.RangesShown, QString());
    QCOMPARE(first.FillShown, QStringLiteral("00"));
    QCOMPARE(first.Errors,
             QStringList({"Line 2, \"20-\", is not a range: write START-END or START+LENGTH in hexadecimal.",
                          "Line 3, \"30-2F\", ends before it starts.",
                          "Line 1, \"0x10+4\", is not a range: write START-END or START+LENGTH in hexadecimal.",
                          "The fill byte \"100\" is not a hexadecimal byte, 00 to FF.",
                          "The fill byte \"\" is not a hexadecimal byte, 00 to FF."}));
    QCOMPARE(form_->StatusLine->text(), QString::fromUtf8("2 ranges excluded, fill FF"));
    QCOMPARE(form_->Settings().Excluded, (std::vector<ChecksumRange>{{0x10, 4}, {0x30, 0x10}}));
    QCOMPARE(form_->Settings().Fill, std::byte{0xFF});

    const ExcludeVisit cancelled = VisitExcludeRanges(*form_, {{QStringLiteral("1-2"), QStringLiteral("01")}}, true);
    QCOMPARE(cancelled.RangesShown, QStringLiteral("10+4\n30-3F"));
    QCOMPARE(cancelled.FillShown, QStringLiteral("FF"));
    QCOMPARE(form_->Settings().Excluded.size(), std::size_t{2});
    QCOMPARE(form_->Settings().Fill, std::byte{0xFF});
}

void MenuTest::about() {
    BoxAnswerer answerer;
    form_->AboutAction->trigger();
    const SeenBox box = answerer.Only();
    QCOMPARE(box.Title, QStringLiteral("About Vellomar"));
    QVERIFY2(box.Text.startsWith(QStringLiteral("Vellomar %1\n").arg(QLatin1String(kVersion))), qPrintable(box.Text));
    QVERIFY(box.Text.contains(QStringLiteral("checksum over a byte range of a file")));
    QCOMPARE(box.Buttons, QStringList{"OK"});
}

void MenuTest::openFirmwareImageFillsTheFields_data() {
    QTest::addColumn<bool>("to");
    QTest::addColumn<QString>("edit2");
    QTest::newRow("By Length: the span") << false << "00000100";
    QTest::newRow("To: the highest address") << true << "080010FF";
}

// The caption is the file's name, Edit1 the lowest data address and Edit2
// the span or the highest address; Calculate then sums the image's memory,
// as the command line sums the same bytes.
void MenuTest::openFirmwareImageFillsTheFields() {
    QFETCH(bool, to);
    QFETCH(QString, edit2);
    images_.Lowest = 0x08001000;
    images_.Bytes = Fixture();
    images_.Bytes.resize(0x100, std::byte{0x7E});
    if (to) QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    const QString path = QString::fromStdString((dir_.Path() / "boot loader.hex").string());
    chooser_.Answers << path;
    form_->OpenImageAction->trigger();
    QCOMPARE(images_.Fills, QList<int>{0});
    QCOMPARE(form_->windowTitle(), QStringLiteral("boot loader.hex"));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("08001000"));
    QCOMPARE(form_->Edit2->text(), edit2);
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(),
             QStringLiteral("Start from [08001000]=0B to [080010FF]=7E\n%1\n")
                 .arg(QString::fromStdString(FormatHex(
                     [&] {
                         unsigned sum = 0;
                         for (std::byte b : images_.Bytes) sum += std::to_integer<unsigned>(b);
                         return sum & 0xFF;
                     }(),
                     2))));
    // Open File after it starts from the image's path.
    form_->OpenFileAction->trigger();
    QCOMPARE(chooser_.PreviousPaths, QStringList({QString(), path}));
}

void MenuTest::damagedImageChangesNothing() {
    chooser_.Answers << fixture_;
    form_->OpenFileAction->trigger();
    vellomar::SourceFile* held = form_->HeldFile();
    form_->Edit1->setText(QStringLiteral("4"));
    images_.Failure = QStringLiteral("Cannot read image \"/fw/bad.hex\" at line 3. The checksum is 12, not 34");
    chooser_.Answers << QStringLiteral("/fw/bad.hex");
    BoxAnswerer answerer;
    form_->OpenImageAction->trigger();
    const SeenBox box = answerer.Only();
    QCOMPARE(box.Text, QStringLiteral("Cannot read image \"/fw/bad.hex\" at line 3. The checksum is 12, not 34."));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(form_->HeldFile(), held);
    QCOMPARE(form_->windowTitle(), QStringLiteral("menu fixture.bin"));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("4"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000040"));
}

// The gaps of a held image read as the fill byte: a new fill opens it again
// with that fill, leaving the fields as they are; if that fails, the options
// stay as they were. A plain file is not opened again.
void MenuTest::newFillOpensTheHeldImageAgain() {
    images_.Lowest = 0x10;
    images_.Bytes = Fixture();
    chooser_.Answers << QStringLiteral("/fw/app.hex");
    form_->OpenImageAction->trigger();
    form_->Edit1->setText(QStringLiteral("0"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText().left(26), QStringLiteral("Start from [00000000]=00 t"));

    VisitExcludeRanges(*form_, {{QString(), QStringLiteral("FF")}});
    QCOMPARE(images_.Fills, QList<int>({0, 0xFF}));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("0"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText().left(26), QStringLiteral("Start from [00000000]=FF t"));

    images_.Failure = QStringLiteral("Cannot read image \"/fw/app.hex\" at line 1. Not a record");
    BoxAnswerer answerer;
    VisitExcludeRanges(*form_, {{QStringLiteral("0+1"), QStringLiteral("11")}});
    QCOMPARE(answerer.Only().Text, QStringLiteral("Cannot read image \"/fw/app.hex\" at line 1. Not a record."));
    QCOMPARE(form_->Settings().Fill, std::byte{0xFF});
    QVERIFY(form_->Settings().Excluded.empty());

    chooser_.Answers << fixture_;
    form_->OpenFileAction->trigger();
    VisitExcludeRanges(*form_, {{QString(), QStringLiteral("22")}});
    QCOMPARE(images_.Fills.size(), 3);
}

// The window's own opener over the engine's reader: both formats told apart
// by their first character, anything else refused, a damaged record
// reported with its line; the gaps read as the fill byte.
void MenuTest::imagesThroughTheEngine() {
    form_->OpenImage1 = OpenFirmwareImage;
    const auto write = [this](const char* name, const char* text) {
        const std::string bytes(text);
        std::vector<std::byte> data(bytes.size());
        std::memcpy(data.data(), bytes.data(), bytes.size());
        return QString::fromStdString(dir_.Write(name, data));
    };
    const QString hex = write("app.hex", "\n  :0400100001020304E2\n:00000001FF\n");
    const QString srec = write("app.s19", "S1070020AABBCCDDCA\nS9030000FC\n");
    const QString text = write("notes.txt", "hello\n");
    const QString damaged = write("damaged.hex", ":0400100001020304E3\n:00000001FF\n");

    chooser_.Answers << hex;
    form_->OpenImageAction->trigger();
    QCOMPARE(form_->windowTitle(), QStringLiteral("app.hex"));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("00000010"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000004"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [00000010]=01 to [00000013]=04\n0A\n"));
    form_->Edit1->setText(QStringLiteral("E"));
    VisitExcludeRanges(*form_, {{QString(), QStringLiteral("AA")}});
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [0000000E]=AA to [00000011]=02\n57\n"));

    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    chooser_.Answers << srec;
    form_->OpenImageAction->trigger();
    QCOMPARE(form_->windowTitle(), QStringLiteral("app.s19"));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("00000020"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000023"));

    BoxAnswerer answerer;
    for (const QString& refused : {text, damaged}) {
        chooser_.Answers << refused;
        form_->OpenImageAction->trigger();
    }
    QCOMPARE(answerer.Boxes.size(), 2);
    QCOMPARE(answerer.Boxes[0].Text,
             QStringLiteral("The file \"%1\" is not an Intel HEX, S-record or ELF file.").arg(text));
    QCOMPARE(answerer.Boxes[1].Text,
             QStringLiteral("Cannot read image \"%1\" at line 1. The record's checksum is E3, but its bytes give E2.")
                 .arg(damaged));
    QCOMPARE(form_->windowTitle(), QStringLiteral("app.s19"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000023"));
}

QTEST_MAIN(MenuTest)
#include "MenuTest.moc"
