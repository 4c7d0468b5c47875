// The window under abuse: Calculate pressed again and again while a pass
// runs, a press or a drop that reaches the window by some other way during a
// pass, a hundred Open File / Calculate cycles, a sparse 5 GiB image, file
// names with blanks, quotes and non-ASCII letters (through the chooser, a
// drop and Qt's own dialog), and field texts pasted from elsewhere. Each ends
// in a known state: one pass, the right lines or the right box, nothing left
// open, and a window that takes the next command.

#include "UiTestSupport.h"

#include "vellomar/ChecksumPass.h"
#include "pass/PassInternal.h"
#include "vellomar/FormatHex.h"
#include "GatedSource.h"
#include "MemorySource.h"
#include "TempDir.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QUrl>

#include <filesystem>
#include <fstream>

using namespace vellomar;
using namespace vellomar::testing;

namespace {

// The two lines of a whole pass over `blocks` zero blocks, 1-byte units.
QString ZeroBlockLines(std::size_t blocks) {
    return QStringLiteral("Start from [00000000]=00 to [%1]=00\n00\n")
        .arg(QString::fromStdString(FormatHex(blocks * kPassBlockBytes - 1, 8)));
}

std::vector<std::byte> Filled(std::size_t size) {
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>(i * 7 + 3);
    return bytes;
}

// What Calculate shows for the 16 bytes of Filled(16), start 0, By Length
// 10, 1-byte units and sum.
const QString kSixteenLines = QStringLiteral("Start from [00000000]=03 to [0000000F]=6C\n78\n");

// Presses a button the way an assistive tool does: through the button's
// accessible press action, which clicks it shortly after, with no mouse or
// key involved.
void PressForAnAssistiveTool(QAbstractButton* button) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The paths of this process's descriptors that lie in `folder`.
QStringList DescriptorsIn(const std::filesystem::path& folder) {
    QStringList paths;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.rfind(folder.string() + "/", 0) == 0) paths << QString::fromStdString(target);
    }
    return paths;
}

} // namespace

class WindowAbuseTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void calculatePressedAgainAndAgainDuringAPass();
    void fileDroppedJustBeforeCalculateOpensAfterThePass();
    void hundredOpenFileCalculateCyclesLeaveNoDescriptorOpen();
    void fiveGiBSparseImage();
    void oddNamesThroughTheChooserAndADrop_data();
    void oddNamesThroughTheChooserAndADrop();
    void oddNamesThroughQtsDialog_data();
    void oddNamesThroughQtsDialog();
    void nameThatIsNotUtf8();
    void pastedFieldTexts_data();
    void pastedFieldTexts();

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TForm1> form_;
    ScriptedChooser chooser_;

    QString Write(const std::string& name, std::size_t size) {
        return QString::fromStdString(dir_->Write(name, Filled(size)));
    }
    QString PathOf(const QString& name) const { return QString::fromStdString(dir_->Path().string()) + '/' + name; }
    void Open(const QString& path) {
        chooser_.Answers << path;
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
    }
    GatedSource* HoldGatedSource(std::size_t blocks, std::size_t freeReads) {
        auto source = std::make_unique<GatedSource>(blocks * kPassBlockBytes, freeReads);
        GatedSource* held = source.get();
        form_->HoldSourceFile(std::move(source));
        return held;
    }
};

void WindowAbuseTest::init() {
    dir_ = std::make_unique<TempDir>();
    form_ = ShownForm();
    chooser_ = {};
    form_->OpenDialog1 = chooser_.Chooser();
    form_->OpenImageDialog1 = chooser_.Chooser();
}

void WindowAbuseTest::cleanup() {
    form_.reset();
    dir_.reset();
}

// While a pass waits at its source's gate, before its progress dialog and
// under it: clicks, double clicks, Enter and Space on Calculate through the
// native window and straight at the button, the menu shortcuts and every
// menu command, and one press each of Calculate and Open File by an
// assistive tool, which reaches the button itself. Only the pass that was
// started runs; no file is asked for, no dialog or box opens, the window
// stays.
void WindowAbuseTest::calculatePressedAgainAndAgainDuringAPass() {
    constexpr std::size_t kBlocks = 8;
    GatedSource* source = HoldGatedSource(kBlocks, 1);
    chooser_.Answers << Write("other.bin", 16); // what Open File would open
    form_->Memo1->setPlainText(QStringLiteral("earlier lines\n"));
    BoxAnswerer answerer;

    int calculateClicks = 0;
    connect(form_->Button2, &QPushButton::clicked, [&calculateClicks] { ++calculateClicks; });
    const auto hammer = [this] {
        QWindow* native = form_->windowHandle();
        const QPoint calculate = form_->Button2->mapTo(form_.get(), form_->Button2->rect().center());
        for (int round = 0; round < 10; ++round) {
            QTest::mouseClick(native, Qt::LeftButton, {}, calculate);
            QTest::mouseDClick(native, Qt::LeftButton, {}, calculate);
            QTest::keyClick(native, Qt::Key_Return);
            QTest::keyClick(native, Qt::Key_Space);
            QTest::keyClick(native, Qt::Key_O, Qt::ControlModifier);
            QTest::keyClick(native, Qt::Key_Q, Qt::ControlModifier);
            QTest::mouseClick(form_->Button2, Qt::LeftButton);
            QTest::keyClick(form_->Button2, Qt::Key_Enter);
            for (QAction* action : {form_->OpenFileAction, form_->OpenImageAction, form_->SaveCopyAction,
                                    form_->QuitAction, form_->ExcludeRangesAction, form_->AboutAction})
                action->trigger();
        }
    };

    // Enter on the focused Calculate starts the pass and returns at once.
    form_->Button2->setFocus();
    QSignalSpy shown(form_.get(), &TForm1::PassShown);
    QTest::keyClick(form_->Button2, Qt::Key_Return);
    QVERIFY(form_->PassRunning());
    source->WaitUntilHeld();
    hammer();
    PressForAnAssistiveTool(form_->Button2);
    PressForAnAssistiveTool(form_->Button1);
    // The assistive presses get through to the buttons, and are refused
    // there.
    QTRY_VERIFY_WITH_TIMEOUT(calculateClicks >= 2, kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Pass().ProgressDialog() && form_->Pass().ProgressDialog()->isVisible(), kPatience);
    hammer();
    QVERIFY(source->Held());
    QCOMPARE(shown.size(), 0);

    source->Release();
    QVERIFY(shown.wait(kPatience));
    QCOMPARE(source->Passes(), 1);
    QCOMPARE(form_->Memo1->toPlainText(), ZeroBlockLines(kBlocks));
    QCOMPARE(chooser_.PreviousPaths.size(), 0);
    QCOMPARE(form_->windowTitle(), QStringLiteral("gated.bin"));
    QCOMPARE(answerer.Boxes.size(), 0);
    QVERIFY(form_->isVisible());

    // The window takes the next Calculate as usual.
    QVERIFY(Calculate(*form_));
    QCOMPARE(source->Passes(), 2);
    QCOMPARE(form_->Memo1->toPlainText(), ZeroBlockLines(kBlocks));
}

// A drop opens its file once the drop is over; a click on Calculate right
// behind it can start a pass first. The pass keeps the file it began with,
// to its end; the file dropped last is opened after it, with no waiting in
// between.
void WindowAbuseTest::fileDroppedJustBeforeCalculateOpensAfterThePass() {
    constexpr std::size_t kBlocks = 4;
    GatedSource* source = HoldGatedSource(kBlocks, 0);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Write("first drop.bin", 8))});
    QVERIFY(DragAndDrop(*form_, &data));
    QSignalSpy shown(form_.get(), &TForm1::PassShown);
    QTest::mouseClick(form_->Button2, Qt::LeftButton); // before the event loop has run again
    QVERIFY(form_->PassRunning());
    source->WaitUntilHeld();
    // The queued open of the drop runs now, and finds the pass running.
    QCoreApplication::sendPostedEvents(form_.get(), QEvent::MetaCall);
    QCOMPARE(form_->windowTitle(), QStringLiteral("gated.bin"));
    // Another drop during the pass replaces the first.
    const QString dropped = Write("dropped.bin", 16);
    data.setUrls({QUrl::fromLocalFile(dropped)});
    QVERIFY(DragAndDrop(*form_, &data));
    QCoreApplication::sendPostedEvents(form_.get(), QEvent::MetaCall);
    QCOMPARE(form_->windowTitle(), QStringLiteral("gated.bin"));

    source->Release();
    QVERIFY(shown.wait(kPatience));
    QCOMPARE(form_->Memo1->toPlainText(), ZeroBlockLines(kBlocks));
    QCOMPARE(form_->windowTitle(), QStringLiteral("dropped.bin"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000010"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), kSixteenLines);
}

// Every cycle opens another file, every tenth also fails an open first (a
// missing file, then a folder, in turn). Only the held file stays open, and
// nothing once the window is gone.
void WindowAbuseTest::hundredOpenFileCalculateCyclesLeaveNoDescriptorOpen() {
    QStringList files;
    for (int i = 0; i <= 100; ++i) files << Write("cycle-" + std::to_string(i) + ".bin", std::size_t(i) + 1);
    Open(files[0]);
    QVERIFY(Calculate(*form_));
    const int before = OpenDescriptors();
    QCOMPARE(DescriptorsIn(dir_->Path()), QStringList{files[0]});

    BoxAnswerer answerer;
    int failedOpens = 0;
    for (int i = 1; i <= 100; ++i) {
        if (i % 10 == 0) {
            Open(i % 20 == 0 ? PathOf(QStringLiteral("missing.bin")) : QString::fromStdString(dir_->Path().string()));
            ++failedOpens;
        }
        Open(files[i]);
        QVERIFY(Calculate(*form_));
        const QString last = QString::fromStdString(FormatHex(std::size_t(i), 8));
        if (!form_->Memo1->toPlainText().contains(QStringLiteral(" to [%1]=").arg(last)))
            QFAIL(qPrintable(QStringLiteral("cycle %1: %2").arg(i).arg(form_->Memo1->toPlainText())));
    }
    QCOMPARE(answerer.Boxes.size(), failedOpens);
    QCOMPARE(form_->windowTitle(), QStringLiteral("cycle-100.bin"));
    QCOMPARE(OpenDescriptors(), before);
    QCOMPARE(DescriptorsIn(dir_->Path()), QStringList{files[100]});

    form_.reset();
    QCOMPARE(OpenDescriptors(), before - 1);
    QCOMPARE(DescriptorsIn(dir_->Path()), QStringList());
}

// A 5 GiB image with nothing in it but marker bytes 10 to 2F at FFFFFFF0,
// across the 4 GiB line. Its size needs nine digits, which the field takes
// as Open File wrote it (the end-to-end test sums a file that large whole;
// here a start near the end keeps the pass short). Offsets past FFFFFFFF
// show all their digits.
void WindowAbuseTest::fiveGiBSparseImage() {
    const std::string path = (dir_->Path() / "card.img").string();
    {
        std::ofstream create(path, std::ios::binary);
    }
    std::filesystem::resize_file(path, 0x140000000ull);
    {
        std::fstream image(path, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(0xFFFFFFF0ll);
        for (int i = 0; i < 0x20; ++i) image.put(static_cast<char>(0x10 + i));
        QVERIFY(image.good());
    }

    Open(QString::fromStdString(path));
    QCOMPARE(form_->windowTitle(), QStringLiteral("card.img"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("140000000"));
    BoxAnswerer answerer;
    form_->Edit1->setText(QStringLiteral("13FFFFFF0"));
    QVERIFY(Calculate(*form_));
    QVERIFY(answerer.Boxes.isEmpty());
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [13FFFFFF0]=00 to [13FFFFFFF]=00\n00\n"));

    const struct {
        const char* Start;
        const char* Second;
        bool To;
        QRadioButton* Read;
        QRadioButton* Add;
        QString Lines;
    } cases[] = {
        {"FFFFFFF0", "20", false, form_->RadioButton3, form_->RadioButton8,
         "Start from [FFFFFFF0]=10 to [10000000F]=2F\n000003F0\n"},
        {"FFFFFFF0", "20", false, form_->RadioButton5, form_->RadioButton8,
         "Start from [FFFFFFF0]=13121110 to [10000000C]=2F2E2D2C\n0900F8F0\n"},
        {"FFFFFFFF", "2", false, form_->RadioButton3, form_->RadioButton7,
         "Start from [FFFFFFFF]=1F to [100000000]=20\n003F\n"},
        {"FFFFFFF8", "FFFFFFFF", true, form_->RadioButton4, form_->RadioButton6,
         "Start from [FFFFFFF8]=1918 to [FFFFFFFE]=1F1E\n6C\n"},
    };
    for (const auto& c : cases) {
        // The mode first: switching it converts the number in the field.
        QTest::mouseClick(c.To ? form_->RadioButton2 : form_->RadioButton1, Qt::LeftButton);
        form_->Edit1->setText(QLatin1String(c.Start));
        form_->Edit2->setText(QLatin1String(c.Second));
        QTest::mouseClick(c.Read, Qt::LeftButton);
        QTest::mouseClick(c.Add, Qt::LeftButton);
        QVERIFY(Calculate(*form_));
        QCOMPARE(form_->Memo1->toPlainText(), c.Lines);
    }
    QVERIFY(answerer.Boxes.isEmpty());
}

void WindowAbuseTest::oddNamesThroughTheChooserAndADrop_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks") << QStringLiteral("with  two blanks.bin");
    QTest::newRow("quotes") << QStringLiteral("it's \"quoted\".bin");
    QTest::newRow("accents") << QStringLiteral("café à l'été.bin");
    QTest::newRow("Japanese") << QStringLiteral("日本語のファイル.bin");
}

// The caption is the name as it stands, and the open error shows the whole
// path as it stands.
void WindowAbuseTest::oddNamesThroughTheChooserAndADrop() {
    QFETCH(QString, name);
    const QString path = Write(name.toStdString(), 16);
    Open(path);
    QCOMPARE(form_->windowTitle(), name);
    QCOMPARE(form_->windowHandle()->title(), name);
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000010"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), kSixteenLines);

    const QString missing = PathOf(QStringLiteral("gone ") + name);
    BoxAnswerer answerer;
    Open(missing);
    QCOMPARE(answerer.Only().Text, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
    QCOMPARE(form_->windowTitle(), name);

    const QString other = Write(("dropped " + name).toStdString(), 16);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(other)});
    QVERIFY(DragAndDrop(*form_, &data));
    QTRY_COMPARE(form_->windowTitle(), QStringLiteral("dropped ") + name);
    data.setUrls({QUrl::fromLocalFile(missing)});
    QVERIFY(DragAndDrop(*form_, &data));
    QTRY_COMPARE(answerer.Boxes.size(), 2);
    QCOMPARE(answerer.Boxes[1].Text, answerer.Boxes[0].Text);
}

void WindowAbuseTest::oddNamesThroughQtsDialog_data() { oddNamesThroughTheChooserAndADrop_data(); }

// Typed whole into Qt's dialog; the next time the dialog offers the name
// again and Enter opens it; a typed missing name reaches the open error.
void WindowAbuseTest::oddNamesThroughQtsDialog() {
    QFETCH(QString, name);
    form_->OpenDialog1 = ChooseFileWithOpenDialog;
    const QString path = Write(name.toStdString(), 16);
    const QString missing = PathOf(QStringLiteral("gone ") + name);

    BoxAnswerer answerer;
    QStringList offered;
    bool allActive = true;
    // Types `text` into the name field, or with an empty text takes what the
    // field holds, and presses Enter.
    const auto answer = [&](const QString& text) {
        WhenReady(
            form_.get(), [] { return ShownFileDialog() != nullptr; },
            [&, text] {
                QFileDialog* dialog = ShownFileDialog();
                allActive = Activate(dialog) && allActive;
                auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!field) {
                    dialog->reject();
                    return;
                }
                offered << field->text();
                field->setFocus();
                if (!text.isEmpty()) field->setText(text);
                QTest::keyClick(field, Qt::Key_Return);
                if (dialog->isVisible()) { // Enter did not take: fail, never hang
                    offered << QStringLiteral("(still open)");
                    dialog->reject();
                }
            });
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
    };

    answer(path);
    QVERIFY(allActive);
    QCOMPARE(answerer.Boxes.size(), 0);
    QCOMPARE(form_->windowTitle(), name);
    vellomar::SourceFile* first = form_->HeldFile();
    QVERIFY(first);

    answer(QString());
    QCOMPARE(offered, QStringList({QString(), name}));
    QCOMPARE(answerer.Boxes.size(), 0);
    QCOMPARE(form_->windowTitle(), name);
    QVERIFY(form_->HeldFile() != first); // opened anew, not left as it was
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), kSixteenLines);

    answer(missing);
    QCOMPARE(offered.size(), 3);
    QVERIFY(allActive);
    QCOMPARE(answerer.Only().Text, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
    QCOMPARE(form_->windowTitle(), name);
}

// Linux allows names that are not UTF-8. Qt's dialog cannot list them and a
// drop cannot carry them (both hand over text), so such a file is held
// directly here: the bytes that are not UTF-8 show as replacement
// characters, the rest of the name as it is, in the caption and in messages.
void WindowAbuseTest::nameThatIsNotUtf8() {
    const std::string raw = "latin-1 \xE9t\xE9.bin";
    const QString shown = QString::fromUtf16(u"latin-1 \uFFFDt\uFFFD.bin");
    const std::string path = dir_->Write(raw, Filled(16));
    form_->HoldSourceFile(vellomar::OpenSourceFile(path));
    QCOMPARE(form_->windowTitle(), shown);
    form_->Edit2->setText(QStringLiteral("10"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), kSixteenLines);

    auto failing = std::make_unique<MemorySource>(Filled(16), "/mnt/" + raw);
    failing->FailReadsReaching(0);
    form_->HoldSourceFile(std::move(failing));
    BoxAnswerer answerer;
    QVERIFY(Calculate(*form_));
    QCOMPARE(answerer.Only().Text,
             QStringLiteral("Cannot read file \"/mnt/%1\" at offset 00000000. Input/output error.").arg(shown));
}

void WindowAbuseTest::pastedFieldTexts_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown"); // what the field displays
    QTest::addColumn<bool>("valid");
    const QString tenThousandF(10000, QLatin1Char('F'));
    const QString tenThousandDigits = QString(9992, QLatin1Char('0')) + QStringLiteral("00000010");
    // Line breaks land in the field as they are and show as blanks there.
    QTest::newRow("trailing newline") << "10\n" << "10 " << false;
    QTest::newRow("trailing CR LF") << "10\r\n" << "10  " << false;
    QTest::newRow("trailing tab") << "10\t" << "10\t" << false;
    QTest::newRow("leading tab") << "\t10" << "\t10" << false;
    QTest::newRow("full-width digits") << "１０" << "１０" << false;
    QTest::newRow("10,000 F") << tenThousandF << tenThousandF << false;
    QTest::newRow("10,000 characters, leading zeros") << tenThousandDigits << tenThousandDigits << true;
    QTest::newRow("empty") << "" << "" << false;
}

// Pasted over the whole second field with Ctrl+V. A value gives the lines;
// anything else gives "Input error!" and leaves the result box alone.
void WindowAbuseTest::pastedFieldTexts() {
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    QFETCH(bool, valid);
    Open(Write("sixteen.bin", 16));
    form_->Memo1->setPlainText(QStringLiteral("earlier lines\n"));

    QGuiApplication::clipboard()->setText(pasted);
    form_->Edit2->setFocus();
    form_->Edit2->selectAll();
    QTest::keySequence(form_->Edit2, QKeySequence::Paste);
    QCOMPARE(form_->Edit2->text(), pasted);
    QCOMPARE(form_->Edit2->displayText(), shown);

    BoxAnswerer answerer;
    QVERIFY(Calculate(*form_));
    if (valid) {
        QCOMPARE(answerer.Boxes.size(), 0);
        QCOMPARE(form_->Memo1->toPlainText(), kSixteenLines);
    } else {
        QCOMPARE(answerer.Only().Text, QStringLiteral("Input error!"));
        QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("earlier lines\n"));
    }
    QCOMPARE(form_->Edit2->text(), pasted);
}

QTEST_MAIN(WindowAbuseTest)
#include "WindowAbuseTest.moc"
