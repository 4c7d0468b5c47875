// Tools > Identify Checksum: a checksum planted in a binary and in an image
// is found on the worker, and choosing it sets the window's options so that
// Calculate shows the stored value; random bytes give the no-match line; the
// address is defaulted and checked before a search starts; the entry waits
// for a held file and for the end of a pass. Builds added beside the held
// file find an uncatalogued CRC and settle what one file leaves to chance;
// Cancel stops a search under way.

#include "UiTestSupport.h"

#include "GatedSource.h"
#include "RunTool.h"
#include "IdentifyDialog.h"
#include "ImageWriter.h"
#include "RandomBytes.h"
#include "RunCli.h"
#include "TempDir.h"
#include "TestElf.h"
#include "pass/PassInternal.h"
#include "vellomar/BufferSource.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/FormatHex.h"
#include "vellomar/ResultLines.h"
#include "vellomar/StoreValue.h"

#include <QComboBox>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include <memory>
#include <sstream>

using namespace vellomar;
using namespace vellomar::testing;

namespace {

IdentifyDialog* ShownIdentifyDialog() {
    auto* dialog = qobject_cast<IdentifyDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// What one visit to the dialog saw.
struct Visit {
    bool Shown = false;
    QString DefaultAddress; // the address it opened with
    QString Status;         // the status line once the search has ended
    QStringList Lines;      // the matches listed, in order
    QList<bool> Enabled;    // whether each can be chosen
    bool SearchEnded = false;
};

// Opens Tools > Identify Checksum, types `address` (none: keeps the one
// offered) and the size, searches and waits for the outcome. Then selects
// the first listed line starting with `choose` and presses OK; with no such
// line, or `choose` empty, presses Cancel. `more` are added with Add
// Files... before the search.
Visit VisitIdentify(TForm1& form, const QString& address, unsigned size, const QString& choose = {},
                    const QStringList& more = {}) {
    Visit visit;
    WhenReady(
        &form, [] { return ShownIdentifyDialog() != nullptr; },
        [&visit, address, size, choose, more] {
            IdentifyDialog* dialog = ShownIdentifyDialog();
            visit.Shown = true;
            visit.DefaultAddress = dialog->AddressEdit->text();
            if (!more.isEmpty()) {
                dialog->AddFilesDialog = [more](QWidget*, const QString&) { return more; };
                dialog->AddFilesButton->click();
            }
            dialog->SizeBox->setCurrentIndex(dialog->SizeBox->findData(size));
            if (!address.isEmpty()) dialog->AddressEdit->setText(address);
            QSignalSpy shown(dialog, &IdentifyDialog::ResultsShown);
            QTest::mouseClick(dialog->SearchButton, Qt::LeftButton);
            visit.SearchEnded = !dialog->Searching() || shown.wait(kPatience);
            visit.Status = dialog->StatusLabel->text();
            int chosen = -1;
            for (int row = 0; row < dialog->List->count(); ++row) {
                visit.Lines << dialog->List->item(row)->text();
                visit.Enabled << bool(dialog->List->item(row)->flags() & Qt::ItemIsEnabled);
                if (chosen < 0 && !choose.isEmpty() && visit.Lines.last().startsWith(choose)) chosen = row;
            }
            if (chosen >= 0) {
                dialog->List->setCurrentRow(chosen);
                dialog->Buttons->button(QDialogButtonBox::Ok)->click();
            }
            if (dialog->isVisible()) dialog->Buttons->button(QDialogButtonBox::Cancel)->click();
        });
    form.IdentifyAction->trigger();
    return visit;
}

// The result box's second line: the value.
QString ValueLine(const TForm1& form) { return form.Memo1->toPlainText().split(QLatin1Char('\n')).value(1); }

// The `size` bytes at `at` of `bytes`, as a value in `order`, with two
// digits a byte: what the value line shows when they are the checksum.
QString StoredHex(const std::vector<std::byte>& bytes, std::size_t at, unsigned size, ByteOrder order) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= std::to_integer<std::uint64_t>(bytes[at + i]) << (8 * (order == ByteOrder::Little ? i : size - 1 - i));
    return QString::fromStdString(FormatHex(value, static_cast<int>(2 * size)));
}

ChecksumReport Pass(const std::vector<std::byte>& bytes, std::uint64_t base, const ChecksumRange& range,
                    const PassSettings& settings) {
    BufferSource source(std::make_shared<const std::vector<std::byte>>(bytes), base, settings.Fill, "planted");
    return RunChecksumPass(source, range, settings);
}

} // namespace

class IdentifyTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entryWaitsForAFile();
    void crcInABinaryIsFoundAndApplied();
    void storedAtCountsFromTheEnd();
    void matchSetsTheStoredOrder();
    void excludedSumInAnImageIsFoundAndApplied();
    void crcInAnElfIsFoundByItsSymbol();
    void simplestComesFirst();
    void randomBytesMatchNothing();
    void addressIsDefaultedAndChecked();
    void countsAsTheCommandLine();
    void threeBuildsFindAnUncataloguedCrc32();
    void oneBuildLeavesCandidatesASecondDecides();
    void cancelStopsTheSearch();

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TForm1> form_;
    ScriptedChooser open_;

    void Open(QAction* action, const std::string& path) {
        open_.Answers << QString::fromStdString(path);
        action->trigger();
    }
};

void IdentifyTest::init() {
    dir_ = std::make_unique<TempDir>();
    form_ = ShownForm();
    open_ = {};
    form_->OpenDialog1 = open_.Chooser();
    form_->OpenImageDialog1 = open_.Chooser();
    form_->OpenImage1 = OpenFirmwareImage;
}

void IdentifyTest::cleanup() {
    form_.reset();
    dir_.reset();
}

void IdentifyTest::entryWaitsForAFile() {
    QVERIFY(!form_->IdentifyAction->isEnabled());
    Open(form_->OpenFileAction, dir_->Write("data.bin", RandomBytes(64, 1)));
    QVERIFY(form_->HeldFile());
    QVERIFY(form_->IdentifyAction->isEnabled());

    // Not while a pass runs.
    auto gated = std::make_unique<GatedSource>(4 * kPassBlockBytes, 1, "gated");
    GatedSource* source = gated.get();
    form_->HoldSourceFile(std::move(gated));
    QSignalSpy shown(form_.get(), &TForm1::PassShown);
    form_->Button2->click();
    QVERIFY(form_->PassRunning());
    source->WaitUntilHeld();
    QVERIFY(!form_->IdentifyAction->isEnabled());
    source->Release();
    QVERIFY(shown.wait(kPatience));
    QVERIFY(form_->IdentifyAction->isEnabled());
}

void IdentifyTest::crcInABinaryIsFoundAndApplied() {
    // CRC-32/MPEG-2 over the little-endian 32-bit words before it, stored
    // little-endian in the last four bytes.
    std::vector<std::byte> bytes = RandomBytes(1020, 7);
    PassSettings settings;
    settings.Read = UnitWidth::Four;
    settings.Algo = *FindAlgorithm("CRC-32/MPEG-2");
    const ChecksumReport report = Pass(bytes, 0, {0, bytes.size()}, settings);
    for (const std::byte b : StoredBytes(*report.Value, 4, ByteOrder::Little)) bytes.push_back(b);
    Open(form_->OpenFileAction, dir_->Write("crc.bin", bytes));
    // A calculation before the search: its lines must be replaced.
    QVERIFY(Calculate(*form_));

    const Visit visit = VisitIdentify(*form_, {}, 4, QStringLiteral("CRC-32/MPEG-2"));
    QVERIFY(visit.Shown);
    QVERIFY(visit.SearchEnded);
    QCOMPARE(visit.DefaultAddress, QStringLiteral("000003FC"));
    QVERIFY2(!visit.Lines.isEmpty(), qPrintable(visit.Status));
    QCOMPARE(visit.Lines.first(),
             QStringLiteral("CRC-32/MPEG-2, 32-bit words little-endian, 00000000\u2013000003FB, stored little-endian"));

    QCOMPARE(form_->Edit1->text(), QStringLiteral("00000000"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("000003FC"));
    QVERIFY(form_->RadioButton5->isChecked());
    QVERIFY(Calculate(*form_));
    QCOMPARE(ValueLine(*form_), StoredHex(bytes, 1020, 4, ByteOrder::Little));
}

// An STM32-style CRC: CRC-32/MPEG-2 over little-endian words, stored
// big-endian. The match chosen, Save Copy and Verify offer its field and
// its stored order: the value verifies, and the copy stored with what they
// offer is the file itself. Byte Order chosen again is offered after that.
// "Stored at" takes END-HEX as every address field does: here the four
// bytes before the last four, in the held build and in two added ones of
// other lengths, each read at its own end.
void IdentifyTest::storedAtCountsFromTheEnd() {
    PassSettings settings;
    settings.Read = UnitWidth::Four;
    settings.Algo = *FindAlgorithm("CRC-32/MPEG-2");
    std::vector<std::vector<std::byte>> builds;
    QStringList paths;
    for (const std::size_t length : {1024u, 1500u, 2100u}) {
        std::vector<std::byte> bytes = RandomBytes(length - 8, static_cast<std::uint32_t>(length));
        const ChecksumReport report = Pass(bytes, 0, {0, bytes.size()}, settings);
        for (const std::byte b : StoredBytes(*report.Value, 4, ByteOrder::Little)) bytes.push_back(b);
        bytes.resize(length, std::byte{0x5A});
        paths << QString::fromStdString(dir_->Write(std::string("end").append(std::to_string(length)).append(".bin"), bytes));
        builds.push_back(std::move(bytes));
    }
    Open(form_->OpenFileAction, paths[0].toStdString());

    const Visit far = VisitIdentify(*form_, QStringLiteral("END-2000"), 4);
    QVERIFY2(far.Status.contains(QStringLiteral("END-2000")), qPrintable(far.Status));
    const Visit visit =
        VisitIdentify(*form_, QStringLiteral("END-8"), 4, QStringLiteral("CRC-32/MPEG-2"), {paths[1], paths[2]});
    QVERIFY(visit.SearchEnded);
    QVERIFY2(!visit.Lines.isEmpty(), qPrintable(visit.Status));
    QVERIFY2(!visit.Status.contains(QStringLiteral("by chance")), qPrintable(visit.Status));
    QCOMPARE(visit.Lines.first(),
             QStringLiteral("CRC-32/MPEG-2, 32-bit words little-endian, 00000000\u2013000003F7, stored little-endian"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(ValueLine(*form_), StoredHex(builds[0], 1016, 4, ByteOrder::Little));
}

void IdentifyTest::matchSetsTheStoredOrder() {
    std::vector<std::byte> bytes = RandomBytes(1020, 9);
    PassSettings settings;
    settings.Read = UnitWidth::Four;
    settings.Algo = *FindAlgorithm("CRC-32/MPEG-2");
    const ChecksumReport report = Pass(bytes, 0, {0, bytes.size()}, settings);
    for (const std::byte b : StoredBytes(*report.Value, 4, ByteOrder::Big)) bytes.push_back(b);
    const std::string input = dir_->Write("stm32.bin", bytes);
    Open(form_->OpenFileAction, input);

    const Visit visit =
        VisitIdentify(*form_, {}, 4,
                      QStringLiteral("CRC-32/MPEG-2, 32-bit words little-endian, 00000000\u2013000003FB, "
                                     "stored big-endian"));
    QVERIFY2(visit.SearchEnded && !visit.Lines.isEmpty(), qPrintable(visit.Status));
    QVERIFY(form_->LittleEndianAction->isChecked()); // the words' order
    QVERIFY(form_->RadioButton5->isChecked());

    const FieldVisit offered = VisitFieldDialog(*form_, form_->SaveCopyAction, {}, true);
    QCOMPARE(offered.Shown, QStringLiteral("000003FC"));
    QCOMPARE(offered.OrderShown, QStringLiteral("Big-Endian"));
    QCOMPARE(VerifyStored(*form_), QStringLiteral("stm32.bin: OK"));

    ScriptedChooser save;
    const QString copy = QString::fromStdString((dir_->Path() / "copy.bin").string());
    save.Answers << copy;
    form_->SaveDialog1 = save.Chooser();
    QSignalSpy shown(form_.get(), &TForm1::PassShown);
    VisitFieldDialog(*form_, form_->SaveCopyAction);
    QVERIFY(!form_->PassRunning() || shown.wait(kPatience));
    QVERIFY2(form_->Memo1->toPlainText().endsWith(QStringLiteral(" at [000003FC] in copy.bin\n")),
             qPrintable(form_->Memo1->toPlainText()));
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));

    form_->LittleEndianAction->trigger();
    QCOMPARE(VisitFieldDialog(*form_, form_->VerifyAction, {}, true).OrderShown, QStringLiteral("Little-Endian"));
    QCOMPARE(VerifyStored(*form_),
             QStringLiteral("stm32.bin: FAILED (stored %1, computed %2)")
                 .arg(StoredHex(bytes, 1020, 4, ByteOrder::Little), StoredHex(bytes, 1020, 4, ByteOrder::Big)));
}

void IdentifyTest::excludedSumInAnImageIsFoundAndApplied() {
    // Two blocks with a gap between them; the field, the last four bytes,
    // holds the two's complement of the 32-bit sum of the big-endian 16-bit
    // words over the whole image, the field and the gap read as FF; stored
    // big-endian.
    constexpr std::uint32_t kBase = 0x08000000;
    std::vector<std::byte> memory(0x200, std::byte{0xFF});
    const std::vector<std::byte> data = RandomBytes(0x200, 11);
    for (std::size_t i = 0; i < memory.size(); ++i)
        if (i < 0x100 || i >= 0x180) memory[i] = data[i];
    const ChecksumRange field{kBase + 0x1FC, 4};
    PassSettings settings;
    settings.Read = UnitWidth::Two;
    settings.Order = ByteOrder::Big;
    settings.Excluded = {field};
    settings.Fill = std::byte{0xFF};
    const std::uint64_t value =
        ShownValue(Pass(memory, kBase, {kBase, memory.size()}, settings), UnitWidth::Four, SumForm::TwosComplement);
    const std::vector<std::byte> stored = StoredBytes(value, 4, ByteOrder::Big);
    std::copy(stored.begin(), stored.end(), memory.begin() + 0x1FC);

    std::vector<ImageRecordData> records;
    for (std::uint32_t at = 0; at < memory.size(); at += 0x20) {
        if (at >= 0x100 && at < 0x180) continue;
        ImageRecordData record{kBase + at, {}};
        for (std::uint32_t i = 0; i < 0x20; ++i) record.Bytes.push_back(std::to_integer<std::uint8_t>(memory[at + i]));
        records.push_back(record);
    }
    Open(form_->OpenImageAction, dir_->WriteText("image.hex", WriteIntelHex(records)));
    form_->RadioButton2->setChecked(true); // the range's end, not its length

    const QString planted = QStringLiteral("Two's complement of the 32-bit sum, 16-bit words big-endian, "
                                           "08000000\u2013080001FF with the field and gaps as FF, stored big-endian");
    const Visit visit = VisitIdentify(*form_, {}, 4, planted);
    QVERIFY(visit.SearchEnded);
    QCOMPARE(visit.DefaultAddress, QStringLiteral("080001FC"));
    QVERIFY2(visit.Lines.contains(planted), qPrintable(visit.Status + '\n' + visit.Lines.join('\n')));

    QCOMPARE(form_->Edit1->text(), QStringLiteral("08000000"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("080001FF"));
    const PassSettings applied = form_->Settings();
    QCOMPARE(applied.Excluded.size(), std::size_t{1});
    QCOMPARE(applied.Excluded[0].Start, field.Start);
    QCOMPARE(applied.Excluded[0].Length, field.Length);
    QCOMPARE(std::to_integer<int>(applied.Fill), 0xFF);
    // The image was opened again with FF in its gaps.
    QVERIFY(Calculate(*form_));
    QCOMPARE(ValueLine(*form_), StoredHex(memory, 0x1FC, 4, ByteOrder::Big));
}

// A Cortex-M ELF whose .crc section holds an STM32's CRC over the flash
// below it, the gap before .crc read as FF: the field named by its symbol.
void IdentifyTest::crcInAnElfIsFoundByItsSymbol() {
    if (const std::string missing = ToolchainMissing(TestElf::ArmCortexM); !missing.empty())
        QSKIP(qPrintable(QString::fromStdString(missing + " is missing")));
    const std::string elf = BuildTestElf(*dir_, TestElf::ArmCortexM);
    const std::string planted = (dir_->Path() / "planted.elf").string();
    std::ostringstream out, err;
    const std::vector<std::string> store{"--input", "elf", "--fill", "FF", "--algorithm", "CRC-32/MPEG-2", "--read", "4",
                                         "--to", "@app_crc-1", "--store", "@app_crc", "-o", planted, elf};
    QCOMPARE(cli::RunCli(store, out, err), cli::kExitOk);
    const QString value = QString::fromStdString(out.str()).split(QLatin1Char('\n')).value(1);
    Open(form_->OpenImageAction, planted);

    const Visit unknown = VisitIdentify(*form_, QStringLiteral("@no_such_symbol"), 4);
    QVERIFY(unknown.Status.contains(QStringLiteral("no_such_symbol")));
    const Visit visit = VisitIdentify(*form_, QStringLiteral("@app_crc"), 4, QStringLiteral("CRC-32/MPEG-2, 32-bit words"));
    QVERIFY(visit.SearchEnded);
    QVERIFY2(visit.Lines.filter(QStringLiteral("with gaps as FF")).size() > 0, qPrintable(visit.Lines.join('\n')));
    QCOMPARE(std::to_integer<int>(form_->Settings().Fill), 0xFF);
    QVERIFY(Calculate(*form_));
    QCOMPARE(ValueLine(*form_), value);
}

void IdentifyTest::simplestComesFirst() {
    // Zeros, the field too: a great many combinations give 0. The ranges up
    // to the field are tried before the whole data, but a sum over the whole
    // data with the field excluded takes fewer options than the two's
    // complement of a sum of big-endian words up to the field.
    Open(form_->OpenFileAction, dir_->Write("zeros.bin", std::vector<std::byte>(64)));
    const Visit visit = VisitIdentify(*form_, {}, 4);
    QVERIFY(visit.SearchEnded);
    const qsizetype simple = visit.Lines.indexOf(
        QStringLiteral("32-bit sum, bytes, 00000000\u20130000003F with the field as 00, stored little-endian"));
    const qsizetype involved = visit.Lines.indexOf(QStringLiteral(
        "Two's complement of the 32-bit sum, 16-bit words big-endian, 00000000\u20130000003B, stored little-endian"));
    QVERIFY2(simple >= 0 && involved >= 0, qPrintable(visit.Lines.mid(0, 20).join('\n')));
    QVERIFY(simple < involved);
    QCOMPARE(visit.Lines.first(), QStringLiteral("32-bit sum, bytes, 00000000\u20130000003B, stored little-endian"));
}

void IdentifyTest::randomBytesMatchNothing() {
    Open(form_->OpenFileAction, dir_->Write("random.bin", RandomBytes(256, 3)));
    const PassSettings before = form_->Settings();
    const Visit visit = VisitIdentify(*form_, {}, 4);
    QVERIFY(visit.SearchEnded);
    QVERIFY(visit.Lines.isEmpty());
    const QRegularExpressionMatch count =
        QRegularExpression(QStringLiteral("^No match among (\\d+) combinations\\.$")).match(visit.Status);
    QVERIFY2(count.hasMatch(), qPrintable(visit.Status));
    QVERIFY(count.captured(1).toULongLong() > 0);
    // Cancel changes nothing.
    QVERIFY(form_->Settings().Algo == before.Algo);
    QCOMPARE(form_->Edit1->text(), QStringLiteral("0"));
}

void IdentifyTest::addressIsDefaultedAndChecked() {
    Open(form_->OpenFileAction, dir_->Write("small.bin", RandomBytes(0x40, 5)));
    struct Case {
        QString Address;
        unsigned Size;
        QString Status; // how the status line starts
    };
    const Case cases[] = {
        {QStringLiteral("3G"), 4, QStringLiteral("The address \"3G\" is not a hexadecimal number")},
        {QStringLiteral("12345678912345678"), 1, QStringLiteral("The address \"12345678912345678\" is not a hexadecimal number")},
        {QStringLiteral("123456789"), 1, QStringLiteral("1 bytes from 123456789 do not lie in the data")},
        {QStringLiteral("3D"), 4, QStringLiteral("4 bytes from 0000003D do not lie in the data, 00000000 to 0000003F")},
        {QStringLiteral("3F"), 2, QStringLiteral("2 bytes from 0000003F do not lie in the data")},
    };
    for (const Case& c : cases) {
        const Visit visit = VisitIdentify(*form_, c.Address, c.Size);
        QVERIFY(visit.SearchEnded);
        QVERIFY2(visit.Status.startsWith(c.Status), qPrintable(visit.Status));
    }

    // A field whose end runs past FFFFFFFFFFFFFFFF is an input error, in a
    // box, and no search starts; nor does one whose end would wrap into
    // the data.
    for (const auto& [address, size] : {std::pair<QString, unsigned>{QStringLiteral("FFFFFFFFFFFFFFFF"), 4},
                                        {QStringLiteral("FFFFFFFFFFFFFFF9"), 8}}) {
        BoxAnswerer answerer;
        const Visit visit = VisitIdentify(*form_, address, size);
        QVERIFY(visit.SearchEnded);
        QVERIFY(visit.Lines.isEmpty());
        const SeenBox box = answerer.Only();
        QCOMPARE(box.Text, QStringLiteral("Input error!"));
        QCOMPARE(box.Informative, QStringLiteral("Stored at: the field %1+%2 runs past the last address there is, "
                                                 "FFFFFFFFFFFFFFFF.")
                                      .arg(address)
                                      .arg(size));
    }
    // One that ends at FFFFFFFFFFFFFFFF is no input error, but lies outside
    // this file's data.
    {
        BoxAnswerer answerer;
        const Visit visit = VisitIdentify(*form_, QStringLiteral("FFFFFFFFFFFFFFFC"), 4);
        QVERIFY(answerer.Boxes.isEmpty());
        QVERIFY2(visit.Status.startsWith(QStringLiteral("4 bytes from FFFFFFFFFFFFFFFC do not lie in the data")),
                 qPrintable(visit.Status));
    }

    // The offered address is the data's last bytes, and follows the size
    // until it is edited.
    QString followed;
    WhenReady(
        form_.get(), [] { return ShownIdentifyDialog() != nullptr; },
        [&followed] {
            IdentifyDialog* dialog = ShownIdentifyDialog();
            dialog->SizeBox->setCurrentIndex(dialog->SizeBox->findData(8u));
            followed = dialog->AddressEdit->text();
            dialog->AddressEdit->setText(QStringLiteral("10"));
            dialog->SizeBox->setCurrentIndex(dialog->SizeBox->findData(1u));
            followed += QLatin1Char(' ') + dialog->AddressEdit->text();
            dialog->Buttons->button(QDialogButtonBox::Cancel)->click();
        });
    form_->IdentifyAction->trigger();
    QCOMPARE(followed, QStringLiteral("00000038 10"));
}

// The status line gives the count vellomar-sum gives for the same search:
// the combinations of the simplest match's width, with its note on chance;
// each match's whole line and its odds are its tooltip, long lines elided
// in the middle.
void IdentifyTest::countsAsTheCommandLine() {
    struct Case {
        const char* Name;
        std::vector<std::string> Plant;
        QString Field;
        unsigned Size;
    };
    const Case cases[] = {
        {"crc.bin", {"--algorithm", "CRC-32/MPEG-2", "--read", "4", "--store", "3FC"}, QStringLiteral("3FC"), 4},
        {"sum.bin", {"--form", "twos", "--store", "3FF"}, QStringLiteral("3FF"), 1},
    };
    for (const Case& c : cases) {
        const std::string file = dir_->Write(c.Name, RandomBytes(0x400, 17));
        std::vector<std::string> plant = c.Plant;
        plant.insert(plant.end(), {"--in-place", file});
        QCOMPARE(RunTool(plant).code, 0);
        const Outcome cli = RunTool({"--identify", c.Field.toStdString() + "+" + std::to_string(c.Size), file});
        QCOMPARE(cli.code, 0);
        const std::string first = cli.out.substr(0, cli.out.find('\n'));
        QString odds = QString::fromStdString(first.substr(first.find("  # ") + 4));
        odds = odds.left(odds.indexOf(QStringLiteral(": give more files")));
        const qsizetype lines = QString::fromStdString(cli.out).count(QLatin1Char('\n'));

        Open(form_->OpenFileAction, file);
        QStringList tips;
        bool elided = false;
        WhenReady(
            form_.get(), [] { return ShownIdentifyDialog() != nullptr; },
            [&] {
                IdentifyDialog* dialog = ShownIdentifyDialog();
                elided = dialog->List->textElideMode() == Qt::ElideMiddle;
                dialog->SizeBox->setCurrentIndex(dialog->SizeBox->findData(c.Size));
                dialog->AddressEdit->setText(c.Field);
                QSignalSpy shown(dialog, &IdentifyDialog::ResultsShown);
                QTest::mouseClick(dialog->SearchButton, Qt::LeftButton);
                if (dialog->Searching()) shown.wait(kPatience);
                tips << dialog->StatusLabel->text();
                for (int row = 0; row < dialog->List->count(); ++row) tips << dialog->List->item(row)->toolTip();
                dialog->Buttons->button(QDialogButtonBox::Cancel)->click();
            });
        form_->IdentifyAction->trigger();
        QVERIFY(elided);
        QVERIFY2(tips.size() > 1, qPrintable(tips.join('\n')));
        const QString status = tips.takeFirst();
        QVERIFY2(status.contains(QStringLiteral(": ") + odds), qPrintable(status + " / " + odds));
        QCOMPARE(tips.size(), lines); // the same matches, each once
        QVERIFY2(tips.first().endsWith(QLatin1Char('\n') + odds) || tips.first().contains(QLatin1Char('\n') + odds + QLatin1Char(':')),
                 qPrintable(tips.first()));
        if (c.Size == 1) QVERIFY2(status.contains(QStringLiteral("would match by chance")), qPrintable(status));
    }
}

// Koopman's CRC-32 over the data after a 4-byte field at the start, in three
// builds of different lengths: the held one and two added (a third added,
// and the same one twice, are taken out again) find the model, which sets
// the window's options; the field's size box offers every size from 1 to 8.
void IdentifyTest::threeBuildsFindAnUncataloguedCrc32() {
    if (!WideCrcSearchAvailable()) QSKIP("built without the search for CRCs of any width");
    CrcModel koopman;
    koopman.Width = 32;
    koopman.Poly = 0x741B8CD7;
    koopman.Init = koopman.XorOut = 0xFFFFFFFF;
    koopman.RefIn = koopman.RefOut = true;
    PassSettings settings;
    settings.Algo = AlgorithmFromModel(koopman);
    std::vector<std::vector<std::byte>> builds;
    QStringList paths;
    for (const std::size_t length : {3000u, 4100u, 5555u}) {
        std::vector<std::byte> bytes = RandomBytes(length, length);
        const ChecksumReport report = Pass(bytes, 0, {4, length - 4}, settings);
        const std::vector<std::byte> stored = StoredBytes(*report.Value, 4, ByteOrder::Little);
        std::copy(stored.begin(), stored.end(), bytes.begin());
        paths << QString::fromStdString(dir_->Write(std::string("build").append(std::to_string(length)).append(".bin"), bytes));
        builds.push_back(std::move(bytes));
    }
    const QString noise = QString::fromStdString(dir_->Write("noise.bin", RandomBytes(4100, 1)));
    Open(form_->OpenFileAction, paths[0].toStdString());

    QList<unsigned> sizes;
    QStringList files;
    bool removable = true;
    QString status;
    QStringList lines;
    WhenReady(
        form_.get(), [] { return ShownIdentifyDialog() != nullptr; },
        [&] {
            IdentifyDialog* dialog = ShownIdentifyDialog();
            for (int i = 0; i < dialog->SizeBox->count(); ++i) sizes << dialog->SizeBox->itemData(i).toUInt();
            dialog->AddFilesDialog = [&](QWidget*, const QString&) {
                return QStringList{paths[1], paths[2], paths[1], noise};
            };
            dialog->AddFilesButton->click();
            dialog->FilesList->setCurrentRow(3);
            dialog->RemoveButton->click();
            dialog->FilesList->setCurrentRow(0); // the held file stays
            removable = dialog->RemoveButton->isEnabled();
            for (int row = 0; row < dialog->FilesList->count(); ++row) files << dialog->FilesList->item(row)->toolTip();
            dialog->AddressEdit->setText(QStringLiteral("0"));
            QSignalSpy shown(dialog, &IdentifyDialog::ResultsShown);
            dialog->SearchButton->click();
            if (dialog->Searching()) shown.wait(kPatience);
            status = dialog->StatusLabel->text();
            for (int row = 0; row < dialog->List->count(); ++row) lines << dialog->List->item(row)->text();
            for (int row = 0; row < dialog->List->count(); ++row)
                if (lines[row].contains(QStringLiteral("poly=0x741b8cd7")) &&
                    lines[row].contains(QStringLiteral("00000004\u2013"))) {
                    dialog->List->setCurrentRow(row);
                    dialog->Buttons->button(QDialogButtonBox::Ok)->click();
                    return;
                }
            dialog->Buttons->button(QDialogButtonBox::Cancel)->click();
        });
    form_->IdentifyAction->trigger();
    QCOMPARE(sizes, (QList<unsigned>{1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(files, paths);
    QVERIFY(!removable);
    QVERIFY2(status.startsWith(QStringLiteral("1 match gives")) || status.contains(QStringLiteral("matches give")),
             qPrintable(status + '\n' + lines.join('\n')));
    QVERIFY2(!status.contains(QStringLiteral("by chance")), qPrintable(status));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("00000004"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(ValueLine(*form_), StoredHex(builds[0], 0, 4, ByteOrder::Little));
}

// CRC-16/XMODEM over the data after a 256-byte header: one build gives as
// many such ranges by chance as the real one, so the status says so and
// lists them as candidates that cannot be chosen; a second build added
// settles it, and the match is the range found.
void IdentifyTest::oneBuildLeavesCandidatesASecondDecides() {
    PassSettings settings;
    settings.Algo = *FindAlgorithm("CRC-16/XMODEM");
    std::vector<std::vector<std::byte>> builds;
    QStringList paths;
    for (const std::uint64_t seed : {31u, 32u}) {
        std::vector<std::byte> bytes = RandomBytes(0x1000, seed);
        const ChecksumReport report = Pass(bytes, 0, {0x100, 0xEFE}, settings);
        const std::vector<std::byte> stored = StoredBytes(*report.Value, 2, ByteOrder::Big);
        std::copy(stored.begin(), stored.end(), bytes.begin() + 0xFFE);
        paths << QString::fromStdString(dir_->Write(std::string("v").append(std::to_string(seed)).append(".bin"), bytes));
        builds.push_back(std::move(bytes));
    }
    Open(form_->OpenFileAction, paths[0].toStdString());

    const Visit one = VisitIdentify(*form_, {}, 2);
    QVERIFY(one.SearchEnded);
    QVERIFY2(one.Status.startsWith(QStringLiteral("No match among ")) &&
                 one.Status.contains(QStringLiteral(" the stored value as chance would: ")) &&
                 one.Status.contains(QStringLiteral(" files of the same layout rule chance out")),
             qPrintable(one.Status));
    QVERIFY(!one.Lines.isEmpty());
    QVERIFY(!one.Enabled.contains(true));
    QVERIFY2(!one.Lines.filter(QRegularExpression(QStringLiteral(
                                   "^CRC-16/XMODEM, bytes, [0-9A-F]{8}\u201300000FFD.*, stored big-endian \u2014 "
                                   "candidate, about [0-9.e+]+ by chance: \\d+ files rule it out$")))
                  .isEmpty(),
             qPrintable(one.Lines.join('\n')));

    const QString planted = QStringLiteral("CRC-16/XMODEM, bytes, 00000100\u201300000FFD, stored big-endian");
    const Visit two = VisitIdentify(*form_, {}, 2, planted, {paths[1]});
    QVERIFY2(two.Lines.contains(planted), qPrintable(two.Status + '\n' + two.Lines.join('\n')));
    QVERIFY(!two.Status.startsWith(QStringLiteral("No match")));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("00000100"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(ValueLine(*form_), StoredHex(builds[0], 0xFFE, 2, ByteOrder::Big));
}

// Cancel while the search reads an added file: the search is told to stop,
// ends as cancelled once the read it is in returns, and the dialog goes with
// its thread joined; the window's options stay as they were.
void IdentifyTest::cancelStopsTheSearch() {
    Open(form_->OpenFileAction, dir_->Write("held.bin", RandomBytes(0x400, 21)));
    const std::string gatedPath = (dir_->Path() / "gated.bin").string();
    auto gated = std::make_shared<std::unique_ptr<SourceFile>>(std::make_unique<GatedSource>(0x400, 0, gatedPath));
    auto* gate = static_cast<GatedSource*>(gated->get());
    const PassSettings before = form_->Settings();

    bool searching = false;
    QString status;
    WhenReady(
        form_.get(), [] { return ShownIdentifyDialog() != nullptr; },
        [&] {
            IdentifyDialog* dialog = ShownIdentifyDialog();
            dialog->OpenFile = [gated, gatedPath](const std::string& path) {
                return path == gatedPath ? std::move(*gated) : OpenSourceFile(path);
            };
            dialog->AddFilesDialog = [&](QWidget*, const QString&) {
                return QStringList{QString::fromStdString(gatedPath)};
            };
            dialog->AddFilesButton->click();
            QSignalSpy shown(dialog, &IdentifyDialog::ResultsShown);
            dialog->SearchButton->click();
            gate->WaitUntilHeld(); // the search is reading the added file
            dialog->Buttons->button(QDialogButtonBox::Cancel)->click();
            searching = dialog->Searching();
            gate->Release();
            if (dialog->Searching()) shown.wait(kPatience);
            status = dialog->StatusLabel->text();
        });
    form_->IdentifyAction->trigger();
    QVERIFY(searching);
    QCOMPARE(status, QStringLiteral("The calculation was cancelled."));
    QVERIFY(ShownIdentifyDialog() == nullptr);
    QVERIFY(form_->IdentifyAction->isEnabled());
    QVERIFY(form_->Settings().Algo == before.Algo);
    QCOMPARE(form_->Edit1->text(), QStringLiteral("0"));
}

QTEST_MAIN(IdentifyTest)
#include "IdentifyTest.moc"
