// File > Save Copy With Result: the address it offers and the checks on it,
// copies of binaries and images that vellomar-sum --store would write byte
// for byte and whose data then sums to zero with the two's complement in
// place, a copy over the held file itself, failures that leave no file, a
// cancel that writes nothing, and Qt's own save dialog behind the default.

#include "UiTestSupport.h"

#include "GatedSource.h"
#include "ImageWriter.h"
#include "Reading.h"
#include "RunCli.h"
#include "SaveCopyDialog.h"
#include "TempDir.h"
#include "TestElf.h"
#include "pass/PassInternal.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/ImageSource.h"
#include "vellomar/ResultLines.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRadioButton>

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <sstream>

using namespace vellomar;
using namespace vellomar::testing;

namespace {

const QString kEarlierLines = QStringLiteral("earlier lines\n");

using AddressVisit = FieldVisit;

AddressVisit VisitSaveCopy(TForm1& form, const QStringList& addresses = {}, bool cancel = false,
                           const QString& order = {}) {
    return VisitFieldDialog(form, form.SaveCopyAction, addresses, cancel, order);
}

// Saves a copy at `address` (the one offered when empty) and waits for the
// window to show the outcome. False only when that never came.
[[nodiscard]] bool SaveCopy(TForm1& form, const QString& address = {}, const QString& order = {}) {
    QSignalSpy shown(&form, &TForm1::PassShown);
    const AddressVisit visit =
        VisitSaveCopy(form, address.isEmpty() ? QStringList{} : QStringList{address}, false, order);
    if (!visit.Errors.isEmpty()) qWarning("address refused: %s", qPrintable(visit.Errors.join(QLatin1Char('|'))));
    return !form.PassRunning() || shown.wait(kPatience);
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("(cannot read ") + path.toUtf8() + ')';
    return file.readAll();
}

// Every entry under `folder`, hidden ones too, by path.
QStringList Entries(const std::filesystem::path& folder) {
    QStringList entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        entries << QString::fromStdString(entry.path().string());
    entries.sort();
    return entries;
}

// vellomar-sum with `args`: what it prints, or the exit status and message.
QString Cli(const QStringList& args) {
    std::vector<std::string> argv;
    for (const QString& arg : args) argv.push_back(arg.toStdString());
    std::ostringstream out, err;
    const int status = cli::RunCli(argv, out, err);
    // A failed check says so on standard output, other failures on standard
    // error.
    if (status != cli::kExitOk)
        return QStringLiteral("exit %1: %2%3")
            .arg(status)
            .arg(QString::fromStdString(out.str()), QString::fromStdString(err.str()));
    return QString::fromStdString(out.str());
}

// "3C AB CC 8C": the `size` bytes of `source` at `address`.
QString BytesAt(SourceFile& source, std::uint64_t address, unsigned size) {
    std::vector<std::byte> bytes(size);
    source.SetPosition(address);
    bytes.resize(source.Read(bytes));
    QStringList digits;
    for (const std::byte b : bytes)
        digits << QStringLiteral("%1").arg(std::to_integer<unsigned>(b), 2, 16, QLatin1Char('0')).toUpper();
    return digits.join(QLatin1Char(' '));
}

// 64 bytes with no two alike in a row.
std::vector<std::byte> Fixture() {
    std::vector<std::byte> bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i * 37 + 11);
    return bytes;
}

QRadioButton* WidthButton(TForm1& form, bool add, int bytes) {
    if (add) return bytes == 1 ? form.RadioButton6 : bytes == 2 ? form.RadioButton7 : form.RadioButton8;
    return bytes == 1 ? form.RadioButton3 : bytes == 2 ? form.RadioButton4 : form.RadioButton5;
}

void ChooseForm(TForm1& form, const QString& name) {
    if (name == QStringLiteral("twos")) form.TwosComplementAction->trigger();
    if (name == QStringLiteral("ones")) form.OnesComplementAction->trigger();
}

void ChooseAlgorithm(TForm1& form, const QString& name) {
    for (QAction* action : form.AlgorithmActions)
        if (name.isEmpty() ? !action->data().isValid() : action->data().toString() == name) action->trigger();
}

} // namespace

class SaveCopyTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void offeredAddress_data();
    void offeredAddress();
    void addressDialogChecksTheAddress();
    void binaryCopy_data();
    void binaryCopy();
    void imageCopy_data();
    void imageCopy();
    void copyOverTheHeldFile();
    void elfCopyByLinkerSymbols();
    void copyCountedFromTheEnd();
    void failureLeavesNoFile_data();
    void failureLeavesNoFile();
    void valueNotTheCopysOwnIsRefused_data();
    void valueNotTheCopysOwnIsRefused();
    void verifyFindsWhatIsStored();
    void enabledWithAFileAndNoPassAndCancelWritesNothing();
#ifndef _WIN32 // FIFOs, devices and symbolic links
    void refusedBeforeThePass_data();
    void refusedBeforeThePass();
#endif
    void recordLinesStartingWithACarriageReturn();
    void qtSaveDialog();

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TForm1> form_;
    ScriptedChooser open_;
    ScriptedChooser save_;

    QString InDir(const char* name) const { return QString::fromStdString((dir_->Path() / name).string()); }
    QString OpenFixture() {
        const QString path = QString::fromStdString(dir_->Write("fixture.bin", Fixture()));
        open_.Answers << path;
        form_->OpenFileAction->trigger();
        return path;
    }
};

void SaveCopyTest::init() {
    dir_ = std::make_unique<TempDir>();
    form_ = ShownForm();
    open_ = {};
    save_ = {};
    form_->OpenDialog1 = open_.Chooser();
    form_->OpenImageDialog1 = open_.Chooser();
    form_->SaveDialog1 = save_.Chooser();
}

void SaveCopyTest::cleanup() {
    form_.reset();
    dir_.reset();
}

void SaveCopyTest::offeredAddress_data() {
    QTest::addColumn<QString>("algorithm"); // the menu entry's name; empty for the sum
    QTest::addColumn<int>("add");
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("to");
    QTest::addColumn<QString>("address");

    // clang-format off
    // The 64-byte fixture. A sum in two's or ones' complement form goes
    // into the last bytes the range covers, as many as the result takes.
    QTest::newRow("two's complement, add 1, whole file") << "" << 1 << "twos" << false << "0" << "40" << false << "0000003F";
    QTest::newRow("two's complement, add 4") << "" << 4 << "twos" << false << "0" << "40" << false << "0000003C";
    QTest::newRow("ones' complement, add 2, To") << "" << 2 << "ones" << false << "10" << "2F" << true << "0000002E";
    QTest::newRow("two's complement, range past the end: clipped")
        << "" << 4 << "twos" << false << "8" << "FFFFFFFF" << false << "0000003C";
    // Start + length is past 2^64: clipped without wrapping round to an
    // empty range at the start.
    QTest::newRow("two's complement, length near 2^64: clipped")
        << "" << 4 << "twos" << false << "10" << "FFFFFFFFFFFFFFF8" << false << "0000003C";
    QTest::newRow("two's complement, range shorter than the value")
        << "" << 4 << "twos" << false << "20" << "2" << false << "00000020";
    QTest::newRow("two's complement, range past the end of the file")
        << "" << 2 << "twos" << false << "50" << "10" << false << "00000050";
    QTest::newRow("two's complement, padded past the end") << "" << 2 << "twos" << true << "0" << "50" << false << "0000004E";
    // Any other value right after the range, whatever its size.
    QTest::newRow("sum, add 1, whole file") << "" << 1 << "sum" << false << "0" << "40" << false << "00000040";
    QTest::newRow("sum, add 4, To") << "" << 4 << "sum" << false << "10" << "2F" << true << "00000030";
    QTest::newRow("sum, range shorter than the value") << "" << 4 << "sum" << false << "20" << "2" << false << "00000022";
    QTest::newRow("CRC-16, add 4 and the form do not apply")
        << "CRC-16/MODBUS" << 4 << "twos" << false << "0" << "40" << false << "00000040";
    QTest::newRow("CRC-32, To") << "CRC-32" << 1 << "sum" << false << "10" << "2F" << true << "00000030";
    QTest::newRow("fletcher-16") << "fletcher-16" << 1 << "ones" << false << "0" << "20" << false << "00000020";
    QTest::newRow("adler-32") << "adler-32" << 1 << "sum" << false << "4" << "3C" << false << "00000040";
    QTest::newRow("CRC-32, range past the end: after the data")
        << "CRC-32" << 1 << "sum" << false << "8" << "FFFFFFFF" << false << "00000040";
    QTest::newRow("CRC-32, padded past the end: after the range")
        << "CRC-32" << 1 << "sum" << true << "0" << "3FFFC" << false << "0003FFFC";
    QTest::newRow("sum, padded to 2^64: its last bytes")
        << "" << 2 << "sum" << true << "10" << "FFFFFFFFFFFFFFEF" << false << "FFFFFFFFFFFFFFFD";
    // clang-format on
}

void SaveCopyTest::offeredAddress() {
    QFETCH(QString, algorithm);
    QFETCH(int, add);
    QFETCH(QString, form);
    QFETCH(bool, pad);
    QFETCH(QString, start);
    QFETCH(QString, second);
    QFETCH(bool, to);
    QFETCH(QString, address);

    OpenFixture();
    ChooseForm(*form_, form);
    ChooseAlgorithm(*form_, algorithm);
    form_->PadRangeAction->setChecked(pad);
    QTest::mouseClick(WidthButton(*form_, true, add), Qt::LeftButton);
    QTest::mouseClick(to ? form_->RadioButton2 : form_->RadioButton1, Qt::LeftButton);
    form_->Edit1->setText(start);
    form_->Edit2->setText(second);
    const AddressVisit visit = VisitSaveCopy(*form_, {}, true);
    QCOMPARE(visit.Shown, address);
    // Cancelled: no copy is asked for.
    QCOMPARE(save_.PreviousPaths.size(), 0);
    QVERIFY(!form_->PassRunning());
    // Verify Stored Value looks where Save Copy would store.
    QCOMPARE(VisitFieldDialog(*form_, form_->VerifyAction, {}, true).Shown, address);
}

void SaveCopyTest::addressDialogChecksTheAddress() {
    OpenFixture();
    QTest::mouseClick(form_->RadioButton8, Qt::LeftButton); // 4 bytes to store
    const AddressVisit visit =
        VisitSaveCopy(*form_, {"", "x1", "1 0", "10000000000000000", "FFFFFFFFFFFFFFFD", "fffffffc"});
    QCOMPARE(visit.Errors,
             QStringList({"The address \"\" is not a hexadecimal number of up to sixteen digits.",
                          "The address \"x1\" is not a hexadecimal number of up to sixteen digits.",
                          "The address \"1 0\" is not a hexadecimal number of up to sixteen digits.",
                          "The address \"10000000000000000\" is not a hexadecimal number of up to sixteen digits.",
                          "The result's 4 bytes from FFFFFFFFFFFFFFFD would run past FFFFFFFFFFFFFFFF."}));
    // The last one was taken; the save dialog, asked next, was cancelled.
    QCOMPARE(save_.PreviousPaths.size(), 1);
    QVERIFY(!form_->PassRunning());
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Result"));

    // Fields the window refuses stop the command before the dialog, as
    // Calculate stops.
    form_->Edit2->setText(QStringLiteral("G"));
    BoxAnswerer answerer;
    form_->SaveCopyAction->trigger();
    QCOMPARE(answerer.Only().Text, QStringLiteral("Input error!"));
    QCOMPARE(save_.PreviousPaths.size(), 1);
}

void SaveCopyTest::binaryCopy_data() {
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<int>("width"); // Read AS and Add AS alike
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("address"); // empty: the one offered
    QTest::addColumn<QString>("stored");  // the stored byte order chosen; empty: the one offered

    // clang-format off
    QTest::newRow("two's complement, 4 bytes big-endian, at the end")
        << "" << 4 << "big" << "twos" << false << "0" << "40" << "" << "";
    QTest::newRow("two's complement, 1 byte, inside the range")
        << "" << 1 << "little" << "twos" << false << "8" << "30" << "10" << "";
    // The range as given, past the end of the file, the bytes there read
    // as the fill byte: the copy is the file, then fill up to the field.
    QTest::newRow("two's complement, 2 bytes, past the end of the file, padded")
        << "" << 2 << "little" << "twos" << true << "0" << "50" << "4C" << "";
    QTest::newRow("ones' complement, 2 bytes") << "" << 2 << "big" << "ones" << false << "0" << "40" << "" << "";
    QTest::newRow("CRC-32 right after the range") << "CRC-32" << 1 << "little" << "sum" << false << "0" << "40" << "" << "";
    QTest::newRow("CRC-32 stored big-endian") << "CRC-32" << 1 << "little" << "sum" << false << "0" << "40" << "" << "big";
    QTest::newRow("CRC-32/MPEG-2 over little-endian words, stored big-endian")
        << "CRC-32/MPEG-2" << 4 << "little" << "sum" << false << "0" << "3C" << "" << "big";
    QTest::newRow("CRC-16/MODBUS over big-endian halfwords, stored little-endian")
        << "CRC-16/MODBUS" << 2 << "big" << "sum" << false << "0" << "40" << "" << "little";
    QTest::newRow("CRC-32 at the top of a padded flash")
        << "CRC-32" << 1 << "little" << "sum" << true << "0" << "FC" << "" << "";
    QTest::newRow("sum, 2 bytes big-endian, padded, stored little-endian")
        << "" << 2 << "big" << "sum" << true << "10" << "40" << "" << "little";
    // The value of the range to the end of the file, not of nothing.
    QTest::newRow("two's complement, a length near 2^64")
        << "" << 4 << "little" << "twos" << false << "10" << "FFFFFFFFFFFFFFF0" << "" << "";
    // clang-format on
}

// The copy is the one vellomar-sum --store writes with the same options,
// the result box shows its lines and where the value went, and with the
// two's complement stored the range now sums to zero. Verify Stored Value
// over the copy then finds it, as vellomar-sum --verify does.
void SaveCopyTest::binaryCopy() {
    QFETCH(QString, algorithm);
    QFETCH(int, width);
    QFETCH(QString, order);
    QFETCH(QString, form);
    QFETCH(bool, pad);
    QFETCH(QString, start);
    QFETCH(QString, length);
    QFETCH(QString, address);
    QFETCH(QString, stored);

    const QString input = OpenFixture();
    ChooseAlgorithm(*form_, algorithm);
    if (order == QStringLiteral("big")) form_->BigEndianAction->trigger();
    ChooseForm(*form_, form);
    form_->PadRangeAction->setChecked(pad);
    QTest::mouseClick(WidthButton(*form_, false, width), Qt::LeftButton);
    QTest::mouseClick(WidthButton(*form_, true, width), Qt::LeftButton);
    form_->Edit1->setText(start);
    form_->Edit2->setText(length);
    const QString copy = InDir("copy.bin");
    save_.Answers << copy;
    BoxAnswerer answerer;
    const QString storedOrder = stored.isEmpty()                  ? QString()
                                : stored == QStringLiteral("big") ? QStringLiteral("Big-Endian")
                                                                  : QStringLiteral("Little-Endian");
    QVERIFY(SaveCopy(*form_, address, storedOrder));
    QVERIFY2(answerer.Boxes.isEmpty(), qPrintable(answerer.Boxes.value(0).Text));

    const QString lines = form_->Memo1->toPlainText();
    const QString storedLine = lines.section(QLatin1Char('\n'), 2, 2);
    const QString at = storedLine.section(QStringLiteral("at ["), 1).left(8);
    if (!address.isEmpty()) QCOMPARE(at, address.rightJustified(8, QLatin1Char('0')));
    const std::uint64_t field = at.toULongLong(nullptr, 16);
    const unsigned size = algorithm.isEmpty() ? unsigned(width) : algorithm.startsWith("CRC-16") ? 2 : 4;
    QCOMPARE(storedLine, QStringLiteral("Stored %1 at [%2] in copy.bin")
                             .arg(BytesAt(*OpenSourceFile(copy.toStdString()), field, size), at));

    // vellomar-sum is given the range as far as the file reaches, unless it
    // pads: it proves its copy over the range it is given, which past the
    // end would take in the bytes a field past the end adds.
    const QString cliCopy = InDir("cli copy.bin");
    const std::uint64_t first = start.toULongLong(nullptr, 16);
    const std::uint64_t asked = length.toULongLong(nullptr, 16);
    const std::uint64_t held = pad ? asked : std::min<std::uint64_t>(asked, 64 - first);
    QStringList args{"--read",   QString::number(width),    "--endian", order, "--start", start,
                     "--length", QString::number(held, 16), "--store",  at,    "-o",      cliCopy,
                     input};
    if (algorithm.isEmpty())
        args << "--add" << QString::number(width) << "--form" << form;
    else
        args << "--algorithm" << algorithm;
    if (pad) args << "--pad";
    if (!stored.isEmpty()) args << "--store-endian" << stored;
    const QString cliLines = Cli(args);
    QCOMPARE(lines, cliLines + storedLine + QLatin1Char('\n'));
    QCOMPARE(Contents(copy), Contents(cliCopy));
    const std::vector<std::byte> fixture = Fixture();
    QCOMPARE(Contents(input), QByteArray(reinterpret_cast<const char*>(fixture.data()), int(fixture.size())));

    if (form == QStringLiteral("twos")) {
        PassSettings settings;
        settings.Read = *UnitWidthFromBytes(unsigned(width));
        settings.Order = order == QStringLiteral("big") ? ByteOrder::Big : ByteOrder::Little;
        const ChecksumRange range{start.toULongLong(nullptr, 16), length.toULongLong(nullptr, 16)};
        const ChecksumReport again = RunChecksumPass(*OpenSourceFile(copy.toStdString()), range, settings);
        QCOMPARE(ShownValue(again, settings.Read), std::uint64_t{0});
    }

    // The copy held, the same options: its value is found where it went,
    // in the order it went in, and the command line agrees.
    open_.Answers << copy;
    form_->OpenFileAction->trigger();
    form_->Edit1->setText(start);
    form_->Edit2->setText(length);
    QCOMPARE(VerifyStored(*form_, at, storedOrder), QStringLiteral("copy.bin: OK"));
    QCOMPARE(form_->Memo1->toPlainText(), lines.section(QLatin1Char('\n'), 0, 1) + QStringLiteral("\ncopy.bin: OK\n"));
    args.erase(args.begin() + args.indexOf("--store"), args.begin() + args.indexOf("--store") + 4);
    args.removeOne(input);
    args << "--verify" << at << copy;
    QCOMPARE(Cli(args), copy + QStringLiteral(": OK\n"));
}

void SaveCopyTest::imageCopy_data() {
    QTest::addColumn<bool>("srec");
    QTest::addColumn<QString>("address"); // empty: the one offered
    // clang-format off
    QTest::newRow("Intel HEX, the last bytes") << false << "";
    QTest::newRow("Intel HEX, in a gap between records") << false << "0801102A";
    QTest::newRow("S-record, the last bytes") << true << "";
    // clang-format on
}

// An image's copy is an image of the same format that vellomar-sum --store
// writes too; read as memory, its range sums to zero with the two's
// complement in place.
void SaveCopyTest::imageCopy() {
    QFETCH(bool, srec);
    QFETCH(QString, address);

    // 0801 1000 to 0801 105D, with a gap at 0801 1028 to 0801 103F.
    const std::vector<ImageRecordData> records = {
        {0x08011000, std::vector<std::uint8_t>(24, 0x5A)},
        {0x08011018, std::vector<std::uint8_t>(16, 0xC3)},
        {0x08011040, std::vector<std::uint8_t>(30, 0x17)},
    };
    const char* name = srec ? "app.s37" : "app.hex";
    const QString input =
        QString::fromStdString(dir_->WriteText(name, srec ? WriteSRecords(records) : WriteIntelHex(records)));
    open_.Answers << input;
    form_->OpenImageAction->trigger();
    QCOMPARE(form_->Edit1->text(), QStringLiteral("08011000"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("0000005E"));
    form_->TwosComplementAction->trigger();
    QTest::mouseClick(form_->RadioButton4, Qt::LeftButton);
    QTest::mouseClick(form_->RadioButton7, Qt::LeftButton);
    const QString copy = InDir(srec ? "out.s37" : "out.hex");
    save_.Answers << copy;
    BoxAnswerer answerer;
    QVERIFY(SaveCopy(*form_, address));
    QVERIFY2(answerer.Boxes.isEmpty(), qPrintable(answerer.Boxes.value(0).Text));

    const ImageFormat& format = *FindImageFormat(srec ? "srec" : "ihex");
    const std::unique_ptr<ImageSource> image = OpenImageSource(copy.toStdString(), format);
    const QString at = address.isEmpty() ? QStringLiteral("0801105C") : address;
    const QString lines = form_->Memo1->toPlainText();
    const QString stored = lines.section(QLatin1Char('\n'), 2, 2);
    QCOMPARE(stored, QStringLiteral("Stored %1 at [%2] in %3")
                         .arg(BytesAt(*image, at.toULongLong(nullptr, 16), 2), at, QFileInfo(copy).fileName()));

    const QString cliCopy = InDir("cli copy");
    const QString cliLines = Cli({"--input", srec ? "srec" : "ihex", "--read", "2", "--add", "2", "--form", "twos",
                                  "--start", "08011000", "--length", "5E", "--store", at, "-o", cliCopy, input});
    QCOMPARE(lines, cliLines + stored + QLatin1Char('\n'));
    QCOMPARE(Contents(copy), Contents(cliCopy));

    const ChecksumReport again = RunChecksumPass(*image, {0x08011000, 0x5E}, Reading(UnitWidth::Two));
    QCOMPARE(ShownValue(again, UnitWidth::Two), std::uint64_t{0});
}

// The range fields and the address take END-HEX, the held file's end less
// HEX: the copy is the one vellomar-sum makes with the same addresses.
void SaveCopyTest::copyCountedFromTheEnd() {
    const QString input = OpenFixture();
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton); // To
    form_->Edit1->setText(QStringLiteral("0"));
    form_->Edit2->setText(QStringLiteral("END-5"));
    ChooseAlgorithm(*form_, QStringLiteral("CRC-32"));
    const QString copy = InDir("out.bin");
    save_.Answers << copy;
    {
        BoxAnswerer answerer;
        QVERIFY(SaveCopy(*form_, QStringLiteral("END-4")));
        QVERIFY2(answerer.Boxes.isEmpty(), qPrintable(answerer.Boxes.value(0).Text));
    }
    const QString cliCopy = InDir("cli.bin");
    const QString cliLines =
        Cli({"--algorithm", "CRC-32", "--to", "END-5", "--store", "END-4", "-o", cliCopy, input});
    QVERIFY2(form_->Memo1->toPlainText().startsWith(cliLines), qPrintable(cliLines));
    QCOMPARE(Contents(copy), Contents(cliCopy));
    QVERIFY(Contents(copy) != Contents(input));
}

// A Cortex-M ELF held: the range fields and the address take its linker
// symbols, and the copy is the one vellomar-sum makes with the same
// symbols; a name the ELF lacks, or a symbol as a length, is refused in a
// box that says so.
void SaveCopyTest::elfCopyByLinkerSymbols() {
    if (const std::string missing = ToolchainMissing(TestElf::ArmCortexM); !missing.empty())
        QSKIP(qPrintable(QString::fromStdString(missing + " is missing")));
    const QString input = QString::fromStdString(BuildTestElf(*dir_, TestElf::ArmCortexM));
    open_.Answers << input;
    form_->OpenImageAction->trigger();
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton); // To
    form_->Edit1->setText(QStringLiteral("@vectors"));
    form_->Edit2->setText(QStringLiteral("@app_crc-1"));
    QTest::mouseClick(form_->RadioButton5, Qt::LeftButton); // 4-byte units
    ChooseAlgorithm(*form_, QStringLiteral("CRC-32/MPEG-2"));
    const QString copy = InDir("out.elf");
    save_.Answers << copy;
    {
        BoxAnswerer answerer;
        QVERIFY(SaveCopy(*form_, QStringLiteral("@app_crc")));
        QVERIFY2(answerer.Boxes.isEmpty(), qPrintable(answerer.Boxes.value(0).Text));
    }
    const QString cliCopy = InDir("cli.elf");
    const QString cliLines = Cli({"--input", "elf", "--algorithm", "CRC-32/MPEG-2", "--read", "4", "--start", "@vectors",
                                  "--to", "@app_crc-1", "--store", "@app_crc", "-o", cliCopy, input});
    QVERIFY2(form_->Memo1->toPlainText().startsWith(cliLines), qPrintable(cliLines));
    QCOMPARE(Contents(copy), Contents(cliCopy));
    QVERIFY(Contents(copy) != Contents(input));

    form_->Edit1->setText(QStringLiteral("@no_such_symbol"));
    {
        BoxAnswerer answerer;
        QVERIFY(Calculate(*form_));
        QVERIFY(answerer.Only().Text.contains(QStringLiteral("no_such_symbol")));
    }
    form_->Edit1->setText(QStringLiteral("@vectors"));
    QTest::mouseClick(form_->RadioButton1, Qt::LeftButton); // By Length
    {
        BoxAnswerer answerer;
        QVERIFY(Calculate(*form_));
        QVERIFY(answerer.Only().Text.contains(form_->RadioButton2->text()));
    }
}

// The held file chosen as the copy's path is replaced, and the window reads
// it anew: Calculate over the same range then sums to zero.
void SaveCopyTest::copyOverTheHeldFile() {
    const QString input = OpenFixture();
    form_->TwosComplementAction->trigger();
    save_.Answers << input;
    BoxAnswerer answerer;
    QVERIFY(SaveCopy(*form_));
    QVERIFY2(answerer.Boxes.isEmpty(), qPrintable(answerer.Boxes.value(0).Text));
    QVERIFY(form_->Memo1->toPlainText().endsWith(QStringLiteral(" at [0000003F] in fixture.bin\n")));
    QCOMPARE(Entries(dir_->Path()), QStringList{input});

    form_->SumAction->trigger();
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText().section(QLatin1Char('\n'), 1, 1), QStringLiteral("00"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000040"));
}

void SaveCopyTest::failureLeavesNoFile_data() {
    QTest::addColumn<QString>("destination"); // in the test's folder
    QTest::addColumn<QString>("reason");
    // clang-format off
    QTest::newRow("a folder that does not exist") << "missing/copy.bin" << "No such file or directory";
    // Refused before the copy is made, in the words a rename over it gives.
    QTest::newRow("a folder in the file's place") << "folder" << "Is a directory";
    // clang-format on
}

void SaveCopyTest::failureLeavesNoFile() {
    QFETCH(QString, destination);
    QFETCH(QString, reason);

    OpenFixture();
    std::filesystem::create_directory(dir_->Path() / "folder");
    const QStringList before = Entries(dir_->Path());
    form_->Memo1->setPlainText(kEarlierLines);
    const QString copy = InDir(destination.toUtf8().constData());
    save_.Answers << copy;
    BoxAnswerer answerer;
    QVERIFY(SaveCopy(*form_));

    const SeenBox box = answerer.Only();
    QCOMPARE(box.Title, QStringLiteral("Vellomar"));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QVERIFY2(box.Text.startsWith(copy + QLatin1Char(':')) && box.Text.endsWith(reason + QLatin1Char('.')),
             qPrintable(box.Text));
    QCOMPARE(Entries(dir_->Path()), before);
    QCOMPARE(form_->Memo1->toPlainText(), kEarlierLines);
    QVERIFY(form_->SaveCopyAction->isEnabled());
}

void SaveCopyTest::valueNotTheCopysOwnIsRefused_data() {
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("address"); // empty: the one offered
    QTest::addColumn<QString>("copyEnd"); // how far the same options read over the copy
    QTest::addColumn<QString>("fileEnd"); // and over the file
    // clang-format off
    // Not padded, the range is clipped to the file's 40 bytes; the field
    // past them makes the copy's data longer, and over the copy the same
    // range reads on to its end.
    QTest::newRow("two's complement, 2 bytes, past the end of the file")
        << "" << 2 << "twos" << "0" << "50" << "4C" << "0000004D" << "0000003F";
    QTest::newRow("CRC-32 after the data, the range to the top of a flash")
        << "CRC-32" << 1 << "sum" << "0" << "3FFFC" << "" << "00000043" << "0000003F";
    // clang-format on
}

// A store whose value would not be the copy's own writes nothing and says
// why and what to choose; vellomar-sum refuses it alike.
void SaveCopyTest::valueNotTheCopysOwnIsRefused() {
    QFETCH(QString, algorithm);
    QFETCH(int, width);
    QFETCH(QString, form);
    QFETCH(QString, start);
    QFETCH(QString, length);
    QFETCH(QString, address);
    QFETCH(QString, copyEnd);
    QFETCH(QString, fileEnd);

    const QString input = OpenFixture();
    ChooseAlgorithm(*form_, algorithm);
    ChooseForm(*form_, form);
    QTest::mouseClick(WidthButton(*form_, false, width), Qt::LeftButton);
    QTest::mouseClick(WidthButton(*form_, true, width), Qt::LeftButton);
    form_->Edit1->setText(start);
    form_->Edit2->setText(length);
    QVERIFY(Calculate(*form_));
    const QString value = form_->Memo1->toPlainText().section(QLatin1Char('\n'), 1, 1);
    form_->Memo1->setPlainText(kEarlierLines);
    const QStringList before = Entries(dir_->Path());
    const QString copy = InDir("copy.bin");
    save_.Answers << copy;
    BoxAnswerer answerer;
    QVERIFY(SaveCopy(*form_, address));

    const SeenBox box = answerer.Only();
    QCOMPARE(box.Title, QStringLiteral("Vellomar"));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QVERIFY2(box.Text.startsWith(copy + QStringLiteral(": not written: over the copy the same options read up to [") +
                                 copyEnd + QStringLiteral("] and give ")),
             qPrintable(box.Text));
    QVERIFY2(box.Text.contains(QStringLiteral(", not up to [%1] and the %2 stored, ").arg(fileEnd, value)),
             qPrintable(box.Text));
    QVERIFY2(box.Text.endsWith(QStringLiteral("as the field past the data makes the copy's data reach further. "
                                              "Choose Options > Pad Range with Fill Byte to read the bytes past the "
                                              "data as the fill byte, or end the range at the data.")),
             qPrintable(box.Text));
    QCOMPARE(Entries(dir_->Path()), before);
    QCOMPARE(form_->Memo1->toPlainText(), kEarlierLines);
    QVERIFY(form_->SaveCopyAction->isEnabled());

    QStringList args{"--read",   QString::number(width),
                     "--start",  start,
                     "--length", length,
                     "--store",  address.isEmpty() ? QStringLiteral("40") : address,
                     "-o",       copy,
                     input};
    if (algorithm.isEmpty())
        args << "--add" << QString::number(width) << "--form" << form;
    else
        args << "--algorithm" << algorithm;
    QVERIFY2(Cli(args).startsWith(QStringLiteral("exit 1: ")), qPrintable(Cli(args)));
    QCOMPARE(Entries(dir_->Path()), before);
}

// OK where the held file holds the value, in the order chosen; FAILED in
// the other order and elsewhere, in the words vellomar-sum --verify uses.
void SaveCopyTest::verifyFindsWhatIsStored() {
    QVERIFY(!form_->VerifyAction->isEnabled());
    const QString input = OpenFixture();
    QVERIFY(form_->VerifyAction->isEnabled());
    ChooseAlgorithm(*form_, QStringLiteral("CRC-32"));
    form_->Edit2->setText(QStringLiteral("3C"));
    const QString copy = InDir("stored.bin");
    save_.Answers << copy;
    QVERIFY(SaveCopy(*form_, {}, QStringLiteral("Big-Endian")));
    QVERIFY(form_->Memo1->toPlainText().endsWith(QStringLiteral(" at [0000003C] in stored.bin\n")));
    const QString value = form_->Memo1->toPlainText().section(QLatin1Char('\n'), 1, 1);

    open_.Answers << copy;
    form_->OpenFileAction->trigger();
    form_->Edit2->setText(QStringLiteral("3C"));
    BoxAnswerer answerer;
    // Byte Order is offered, and the value lies in the other order.
    const FieldVisit offered = VisitFieldDialog(*form_, form_->VerifyAction, {}, true);
    QCOMPARE(offered.Shown, QStringLiteral("0000003C"));
    QCOMPARE(offered.OrderShown, QStringLiteral("Little-Endian"));
    QVERIFY(offered.OrderEnabled);
    QString swapped;
    for (int i = 6; i >= 0; i -= 2) swapped += value.mid(i, 2);
    QCOMPARE(VerifyStored(*form_), QStringLiteral("stored.bin: FAILED (stored %1, computed %2)").arg(swapped, value));
    QCOMPARE(VerifyStored(*form_, {}, QStringLiteral("Big-Endian")), QStringLiteral("stored.bin: OK"));
    QCOMPARE(form_->Memo1->toPlainText().section(QLatin1Char('\n'), 1, 1), value);
    // Anywhere else, the bytes there are not the value computed with them
    // read as the fill byte.
    const QString elsewhere = VerifyStored(*form_, QStringLiteral("38"), QStringLiteral("Big-Endian"));
    QVERIFY2(elsewhere.startsWith(QStringLiteral("stored.bin: FAILED (stored ")), qPrintable(elsewhere));
    const QString cli =
        Cli({"--algorithm", "CRC-32", "--length", "3C", "--verify", "38", "--store-endian", "big", copy});
    QCOMPARE(cli, QStringLiteral("exit 1: ") + copy + elsewhere.mid(QStringLiteral("stored.bin").size()) +
                      QLatin1Char('\n'));
    // Past the data nothing is stored.
    const QString past = VerifyStored(*form_, QStringLiteral("80"), QStringLiteral("Big-Endian"));
    QVERIFY2(past.startsWith(QStringLiteral("stored.bin: FAILED (stored nothing, computed ")), qPrintable(past));
    QVERIFY2(answerer.Boxes.isEmpty(), qPrintable(answerer.Boxes.value(0).Text));
    Q_UNUSED(input);
}

void SaveCopyTest::enabledWithAFileAndNoPassAndCancelWritesNothing() {
    QVERIFY(!form_->SaveCopyAction->isEnabled());
    // A gated source standing for a real file of zeros: the copy would be
    // made from that file once the pass had ended.
    const std::uint64_t size = 4 * kPassBlockBytes;
    const std::string input = dir_->Write("zeros.bin", std::vector<std::byte>(size));
    auto gated = std::make_unique<GatedSource>(size, 1, input);
    GatedSource* source = gated.get();
    form_->HoldSourceFile(std::move(gated));
    QVERIFY(form_->SaveCopyAction->isEnabled());
    form_->Memo1->setPlainText(kEarlierLines);

    const QStringList before = Entries(dir_->Path());
    save_.Answers << InDir("copy.bin");
    QSignalSpy shown(form_.get(), &TForm1::PassShown);
    VisitSaveCopy(*form_);
    QVERIFY(form_->PassRunning());
    source->WaitUntilHeld();
    QVERIFY(!form_->SaveCopyAction->isEnabled());
    QProgressDialog* progress = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((progress = form_->Pass().ProgressDialog()) && progress->isVisible(), kPatience);
    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    source->Release();
    QVERIFY(shown.wait(kPatience));

    QCOMPARE(Entries(dir_->Path()), before);
    QCOMPARE(form_->Memo1->toPlainText(), kEarlierLines);
    QVERIFY(form_->SaveCopyAction->isEnabled());
}

#ifndef _WIN32
void SaveCopyTest::refusedBeforeThePass_data() {
    QTest::addColumn<QString>("destination"); // in the test's folder unless absolute
    QTest::addColumn<QString>("address");     // empty: the one offered
    QTest::addColumn<QString>("reason");      // what the box ends with
    // clang-format off
    QTest::newRow("the null device") << "/dev/null" << "" << "it is a device, not a file.";
    QTest::newRow("standard output") << "/dev/stdout" << "" << "";
    QTest::newRow("a folder") << "folder" << "" << "Is a directory.";
    QTest::newRow("a link to a folder") << "to-folder" << "" << "";
    QTest::newRow("a dangling link") << "dangling" << "" << "";
    QTest::newRow("a FIFO") << "fifo" << "" << "";
    QTest::newRow("a field 17 MiB past the end") << "copy.bin" << "1100000" << "reaches the field.";
    QTest::newRow("a field whose end wraps past 2^64")
        << "copy.bin" << "FFFFFFFFFFFFFFFF" << "the largest size a file can have.";
    // clang-format on
}

// Refused in a box before the pass starts: the held file is never read,
// nothing is written, and what the destination names stays as it was.
void SaveCopyTest::refusedBeforeThePass() {
    QFETCH(QString, destination);
    QFETCH(QString, address);
    QFETCH(QString, reason);

    const std::string input = dir_->Write("zeros.bin", std::vector<std::byte>(64));
    auto gated = std::make_unique<GatedSource>(64, 0, input);
    GatedSource* source = gated.get();
    form_->HoldSourceFile(std::move(gated));
    std::filesystem::create_directory(dir_->Path() / "folder");
    std::filesystem::create_directory_symlink(dir_->Path() / "folder", dir_->Path() / "to-folder");
    std::filesystem::create_symlink(dir_->Path() / "nowhere", dir_->Path() / "dangling");
    QCOMPARE(::mkfifo((dir_->Path() / "fifo").c_str(), 0600), 0);
    struct stat null {};
    QCOMPARE(::stat("/dev/null", &null), 0);
    const QStringList before = Entries(dir_->Path());
    form_->Memo1->setPlainText(kEarlierLines);

    const QString copy =
        destination.startsWith(QLatin1Char('/')) ? destination : InDir(destination.toUtf8().constData());
    save_.Answers << copy;
    BoxAnswerer answerer;
    const AddressVisit visit = VisitSaveCopy(*form_, address.isEmpty() ? QStringList{} : QStringList{address});
    QVERIFY2(visit.Errors.isEmpty(), qPrintable(visit.Errors.join(QLatin1Char('|'))));
    QVERIFY(!form_->PassRunning());
    QCOMPARE(source->Reads(), std::size_t{0});
    QCOMPARE(source->Passes(), 0);

    const SeenBox box = answerer.Only();
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QVERIFY2(box.Text.startsWith(copy + QLatin1Char(':')) && box.Text.endsWith(reason), qPrintable(box.Text));
    QCOMPARE(Entries(dir_->Path()), before);
    QCOMPARE(form_->Memo1->toPlainText(), kEarlierLines);
    QVERIFY(std::filesystem::is_fifo(dir_->Path() / "fifo"));
    struct stat still {};
    QCOMPARE(::stat("/dev/null", &still), 0);
    QVERIFY(S_ISCHR(still.st_mode) && still.st_rdev == null.st_rdev);
    source->Release();
}
#endif

// An image whose lines start with a CR is stored into as the reader reads
// it (this once crashed the window), as vellomar-sum stores it.
void SaveCopyTest::recordLinesStartingWithACarriageReturn() {
    for (const bool srec : {false, true}) {
        const char* name = srec ? "cr.s19" : "cr.hex";
        const QString input = QString::fromStdString(dir_->WriteText(
            name, srec ? "\rS107000001020304EE\r\n\rS9030000FC\r\n" : "\r:0400000001020304F2\n\r:00000001FF\n"));
        open_.Answers << input;
        form_->OpenImageAction->trigger();
        form_->TwosComplementAction->trigger();
        const QString copy = InDir(srec ? "out.s19" : "out.hex");
        save_.Answers << copy;
        BoxAnswerer answerer;
        QVERIFY(SaveCopy(*form_));
        QVERIFY2(answerer.Boxes.isEmpty(), qPrintable(answerer.Boxes.value(0).Text));
        const QString cliCopy = InDir("cli copy");
        QCOMPARE(Cli({"--input", srec ? "srec" : "ihex", "--form", "twos", "--start", "0", "--length", "4", "--store",
                      "3", "-o", cliCopy, input})
                     .section(QLatin1Char('\n'), 0, 1),
                 form_->Memo1->toPlainText().section(QLatin1Char('\n'), 0, 1));
        QCOMPARE(Contents(copy), Contents(cliCopy));
        const QStringList entries = Entries(dir_->Path());
        for (const QString& entry : entries)
            QVERIFY2(!QFileInfo(entry).fileName().startsWith(QLatin1Char('.')), qPrintable(entry));
    }
}

void SaveCopyTest::qtSaveDialog() {
    form_->SaveDialog1 = ChooseFileWithSaveDialog;
    OpenFixture();

    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString name, folder;
    bool active = false;
    WhenReady(
        form_.get(), [] { return ShownFileDialog() != nullptr; },
        [&] {
            QFileDialog* dialog = ShownFileDialog();
            active = Activate(dialog);
            mode = dialog->acceptMode();
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name = field ? field->text() : QStringLiteral("?");
            folder = dialog->directory().absolutePath();
            if (!field || !active) {
                dialog->reject();
                return;
            }
            field->setFocus();
            field->setText(QStringLiteral("typed.bin"));
            QTest::keyClick(field, Qt::Key_Return);
        });
    QSignalSpy shown(form_.get(), &TForm1::PassShown);
    BoxAnswerer answerer;
    VisitSaveCopy(*form_); // OK on the address offered; the save dialog next
    QVERIFY(active);
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QCOMPARE(name, QStringLiteral("fixture-patched.bin"));
    QCOMPARE(folder, QString::fromStdString(dir_->Path().string()));
    QVERIFY(!form_->PassRunning() || shown.wait(kPatience));
    QVERIFY2(answerer.Boxes.isEmpty(), qPrintable(answerer.Boxes.value(0).Text));
    QVERIFY(form_->Memo1->toPlainText().endsWith(QStringLiteral(" at [00000040] in typed.bin\n")));
    QVERIFY(QFileInfo::exists(InDir("typed.bin")));
}

QTEST_MAIN(SaveCopyTest)
#include "SaveCopyTest.moc"
