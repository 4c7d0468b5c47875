// Open File: the caption and Edit2 after an open, what cancel and a failed
// open leave alone, the path handed back to the chooser, drag and drop, and
// Qt's own open-file dialog behind the default chooser.

#include "UiTestSupport.h"

#include "ExcludeRangesDialog.h"
#include "ImageWriter.h"
#include "TempDir.h"

#include <QLabel>

#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QUrl>

#include <filesystem>

using namespace vellomar::testing;

namespace {

std::vector<std::byte> Filled(std::size_t size) {
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>(i * 7 + 3);
    return bytes;
}

} // namespace

class OpenFileTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void captionAndSize_data();
    void captionAndSize();
    void sizeFillsTheSecondFieldInToModeToo();
    void cancelKeepsEverything();
    void missingFileReportsAndKeepsEverything();
    void chooserStartsFromThePreviousPath();
    void replacingReleasesTheEarlierFile();
    void dropOfOneLocalFileOpensIt();
    void otherDropsAreIgnored();
    void qtOpenFileDialog();
    void openAtStart_data();
    void openAtStart();
    void fieldsAndResultFollowTheFileOpened();
    void switchingTheModeKeepsTheRange();
    void droppedImageIsDetected();
    void excludeRangesSaysHowBytesAreRead();

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TForm1> form_;
    ScriptedChooser chooser_;

    QString Write(const char* name, std::size_t size) {
        return QString::fromStdString(dir_->Write(name, Filled(size)));
    }
    void Open(const QString& path) {
        chooser_.Answers << path;
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
    }
};

void OpenFileTest::init() {
    dir_ = std::make_unique<TempDir>();
    form_ = ShownForm();
    chooser_ = {};
    form_->OpenDialog1 = chooser_.Chooser();
    form_->OpenImageDialog1 = chooser_.Chooser();
}

void OpenFileTest::cleanup() {
    form_.reset();
    dir_.reset();
}

void OpenFileTest::captionAndSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<QString>("lines");
    QTest::newRow("1234 bytes") << "image.bin" << 1234 << "000004D2" << "Start from [00000000]=03 to [000004D1]=BA\n85\n";
    QTest::newRow("empty") << "empty.bin" << 0 << "00000000" << "Start from [00000000]=\n00\n";
    QTest::newRow("non-ASCII name") << "Prüfung €.rom" << 16 << "00000010" << "Start from [00000000]=03 to [0000000F]=6C\n78\n";
}

void OpenFileTest::captionAndSize() {
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, edit2);
    QFETCH(QString, lines);
    Open(Write(name.toUtf8().constData(), static_cast<std::size_t>(size)));
    QCOMPARE(form_->windowTitle(), name);
    QCOMPARE(form_->Edit2->text(), edit2);
    QCOMPARE(form_->Edit1->text(), QStringLiteral("0"));
    QVERIFY(form_->RadioButton1->isChecked());
    QVERIFY(form_->HeldFile());

    // Start 0, "By Length", the size just filled in: the whole file.
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), lines);
}

void OpenFileTest::sizeFillsTheSecondFieldInToModeToo() {
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    form_->Edit1->setText(QStringLiteral("10"));
    Open(Write("a.bin", 0x30));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000030"));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("10"));
    QVERIFY(form_->RadioButton2->isChecked());
}

void OpenFileTest::cancelKeepsEverything() {
    QTest::mouseClick(form_->Button1, Qt::LeftButton); // cancelled with nothing held
    QCOMPARE(chooser_.PreviousPaths.size(), 1);
    QCOMPARE(form_->windowTitle(), QStringLiteral("Checksum"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("1"));
    QVERIFY(!form_->HeldFile());

    Open(Write("held.bin", 1234));
    vellomar::SourceFile* held = form_->HeldFile();
    form_->Edit2->setText(QStringLiteral("20"));
    BoxAnswerer answerer;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(answerer.Boxes.size(), 0);
    QCOMPARE(form_->HeldFile(), held);
    QCOMPARE(form_->windowTitle(), QStringLiteral("held.bin"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("20"));
}

void OpenFileTest::missingFileReportsAndKeepsEverything() {
    const QString held = Write("held.bin", 1234);
    Open(held);
    vellomar::SourceFile* before = form_->HeldFile();

    const QString missing = QString::fromStdString((dir_->Path() / "missing.bin").string());
    const QString folder = QString::fromStdString(dir_->Path().string());
    for (const QString& path : {missing, folder}) {
        BoxAnswerer answerer;
        Open(path);
        const SeenBox box = answerer.Only();
        QCOMPARE(box.Title, QStringLiteral("Vellomar"));
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QCOMPARE(box.Buttons, QStringList{"OK"});
        const QString reason = path == missing ? QStringLiteral("No such file or directory")
                                               : QStringLiteral("Is a directory");
        QCOMPARE(box.Text, QStringLiteral("Cannot open file \"%1\". %2.").arg(path, reason));
        QCOMPARE(form_->HeldFile(), before);
        QCOMPARE(form_->windowTitle(), QStringLiteral("held.bin"));
        QCOMPARE(form_->Edit2->text(), QStringLiteral("000004D2"));
    }

    // Calculate still works on the file held before.
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [00000000]=03 to [000004D1]=BA\n85\n"));
}

void OpenFileTest::chooserStartsFromThePreviousPath() {
    const QString first = Write("first.bin", 4);
    const QString missing = QString::fromStdString((dir_->Path() / "gone.bin").string());
    Open(first);
    {
        BoxAnswerer answerer;
        Open(missing);
    }
    QTest::mouseClick(form_->Button1, Qt::LeftButton); // cancelled
    // The path chosen the time before, whether its open worked or not; a
    // cancel chooses nothing.
    QCOMPARE(chooser_.PreviousPaths, QStringList({QString(), first, missing}));
}

void OpenFileTest::replacingReleasesTheEarlierFile() {
    const QString first = Write("first.bin", 8);
    Open(first);
    Open(Write("second.bin", 9));
    QCOMPARE(form_->windowTitle(), QStringLiteral("second.bin"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000009"));
    // Nothing in this process has the first file open any longer.
    int open = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == first.toStdString()) ++open;
    }
    QCOMPARE(open, 0);
}

void OpenFileTest::dropOfOneLocalFileOpensIt() {
    const QString path = Write("dropped.bin", 1234);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    data->setText(path);
    QVERIFY(DragAndDrop(*form_, data));
    QTRY_COMPARE(form_->windowTitle(), QStringLiteral("dropped.bin"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("000004D2"));
    // The Open File after it starts from the dropped path.
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(chooser_.PreviousPaths, QStringList{path});

    // A dropped file that cannot be opened is reported like Open File's.
    const QString missing = QString::fromStdString((dir_->Path() / "nowhere.bin").string());
    data->setUrls({QUrl::fromLocalFile(missing)});
    BoxAnswerer answerer;
    QVERIFY(DragAndDrop(*form_, data));
    QTRY_COMPARE(answerer.Boxes.size(), 1);
    QCOMPARE(answerer.Boxes.first().Text,
             QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
    QCOMPARE(form_->windowTitle(), QStringLiteral("dropped.bin"));
    delete data;
}

void OpenFileTest::otherDropsAreIgnored() {
    const QString a = Write("a.bin", 1);
    const QString b = Write("b.bin", 2);
    QMimeData text;
    text.setText(a);
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.invalid/a.bin"))});
    for (QMimeData* data : {&text, &two, &remote}) QVERIFY(!DragAndDrop(*form_, data));
    QCoreApplication::sendPostedEvents(); // an accepted drop would have queued its open
    QCOMPARE(form_->windowTitle(), QStringLiteral("Checksum"));
    QVERIFY(!form_->HeldFile());
}

void OpenFileTest::qtOpenFileDialog() {
    form_->OpenDialog1 = ChooseFileWithOpenDialog;
    const QString image = Write("image.bin", 1234);
    const QString missing = QString::fromStdString((dir_->Path() / "typed-but-missing.bin").string());

    struct Seen {
        QString Title;
        QStringList NameFilters;
        QString Filter; // the one chosen
        QString Name;
        QString Folder;
        bool Modal = false;
        bool Active = false;
    };
    QList<Seen> seen;
    const auto typeInto = [&seen](const QString& path) {
        return [&seen, path] {
            QFileDialog* dialog = ShownFileDialog();
            // Typing goes to the focused name field, and only an active
            // window has a focused field.
            const bool active = Activate(dialog);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen << Seen{dialog->windowTitle(), dialog->nameFilters(), dialog->selectedNameFilter(),
                         name ? name->text() : QStringLiteral("?"),
                         dialog->directory().absolutePath(), dialog->isModal(), active};
            if (!name || !active) {
                dialog->reject();
                return;
            }
            // Into the name field, which has the focus as when the user
            // types there (the dialog then drops the preselected file);
            // set whole, so that no completion pops up to take the Enter.
            name->setFocus();
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        };
    };
    // Shown is enough to go on: the answer makes the dialog active itself
    // (bounded), so one that stays inactive fails the test, never hangs it.
    const auto dialogOpen = [] { return ShownFileDialog() != nullptr; };

    WhenReady(form_.get(), dialogOpen, typeInto(image));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen[0].Active);
    QCOMPARE(seen[0].Title, QStringLiteral("Open"));
    QVERIFY(seen[0].Modal);
    QCOMPARE(seen[0].NameFilters, QStringList({"Firmware images (*.hex *.ihx *.ihex *.s19 *.s28 *.s37 *.srec *.mot *.sx *.elf *.axf)",
                                               "All files (*)"}));
    QCOMPARE(seen[0].Filter, QStringLiteral("All files (*)"));
    QCOMPARE(seen[0].Name, QString());
    QCOMPARE(form_->windowTitle(), QStringLiteral("image.bin"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("000004D2"));

    // The second time the dialog starts in that file's folder with its name
    // filled in; a typed name of a missing file gets through to the open.
    BoxAnswerer answerer;
    WhenReady(form_.get(), dialogOpen, typeInto(missing));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[1].Active);
    QCOMPARE(seen[1].Name, QStringLiteral("image.bin"));
    QCOMPARE(seen[1].Folder, QString::fromStdString(dir_->Path().string()));
    QCOMPARE(answerer.Only().Text, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
    QCOMPARE(form_->windowTitle(), QStringLiteral("image.bin"));

    // Esc cancels and changes nothing.
    bool escActive = false;
    WhenReady(form_.get(), dialogOpen, [&escActive] {
        QFileDialog* dialog = ShownFileDialog();
        escActive = Activate(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(escActive);
    QCOMPARE(form_->windowTitle(), QStringLiteral("image.bin"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("000004D2"));
    QCOMPARE(answerer.Boxes.size(), 1);

    // Open Firmware Image's dialog has the same filters, firmware images
    // chosen.
    QStringList filters;
    QString chosenFilter;
    WhenReady(form_.get(), dialogOpen, [&] {
        QFileDialog* dialog = ShownFileDialog();
        filters = dialog->nameFilters();
        chosenFilter = dialog->selectedNameFilter();
        dialog->reject();
    });
    QCOMPARE(ChooseImageWithOpenDialog(form_.get(), QString()), std::nullopt);
    QCOMPARE(filters, seen[0].NameFilters);
    QCOMPARE(chosenFilter, QStringLiteral("Firmware images (*.hex *.ihx *.ihex *.s19 *.s28 *.s37 *.srec *.mot *.sx *.elf *.axf)"));
}

// `vellomar FILE`: a file by its bytes, an image (by its first character) by
// the memory it describes, as the two Open commands would; no dialog.
void OpenFileTest::openAtStart_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<QString>("lines");
    QTest::newRow("binary") << "fw.bin" << QByteArray("\x01\x02\x03", 3) << "0" << "00000003"
                            << "Start from [00000000]=01 to [00000002]=03\n06\n";
    QTest::newRow("Intel HEX") << "fw.hex" << QByteArray("\r\n :0400100001020304E2\n:00000001FF\n") << "00000010"
                               << "00000004" << "Start from [00000010]=01 to [00000013]=04\n0A\n";
    QTest::newRow("S-record") << "fw.s19" << QByteArray("S107100001020304DE\nS9030000FC\n") << "00001000" << "00000004"
                              << "Start from [00001000]=01 to [00001003]=04\n0A\n";
    QTest::newRow("named .hex, not an image") << "text.hex" << QByteArray("0123") << "0" << "00000004"
                                              << "Start from [00000000]=30 to [00000003]=33\nC6\n";
}

void OpenFileTest::openAtStart() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    QFETCH(QString, lines);
    const std::string path = dir_->WriteText(name.toStdString(), bytes.toStdString());
    form_->OpenAtStart(QString::fromStdString(path));
    QVERIFY(chooser_.PreviousPaths.isEmpty());
    QCOMPARE(form_->windowTitle(), name);
    QCOMPARE(form_->Edit1->text(), edit1);
    QCOMPARE(form_->Edit2->text(), edit2);
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), lines);
}

// Open File after an image: the range starts at the file's first byte, not
// at the image's address, and Calculate sums the file; the result box holds
// no lines of the file before.
void OpenFileTest::fieldsAndResultFollowTheFileOpened() {
    const std::string image = dir_->WriteText("fw.hex", WriteIntelHex({{0x08000000, {1, 2, 3, 4}}}));
    chooser_.Answers << QString::fromStdString(image);
    form_->OpenImageAction->trigger();
    QCOMPARE(form_->Edit1->text(), QStringLiteral("08000000"));
    QVERIFY(Calculate(*form_));
    QVERIFY(form_->Memo1->toPlainText().startsWith(QStringLiteral("Start from [08000000]")));

    BoxAnswerer answerer;
    Open(Write("app.bin", 0x20));
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Result"));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("0"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000020"));
    QVERIFY(Calculate(*form_));
    QVERIFY(answerer.Boxes.isEmpty());
    QVERIFY2(form_->Memo1->toPlainText().startsWith(QStringLiteral("Start from [00000000]=03 to [0000001F]")),
             qPrintable(form_->Memo1->toPlainText()));
    // An image after a file: its own range, the result cleared again.
    chooser_.Answers << QString::fromStdString(image);
    form_->OpenImageAction->trigger();
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Result"));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("08000000"));
}

// By Length and To name the same range: switching converts the number, and
// the caption beside it says which it is.
void OpenFileTest::switchingTheModeKeepsTheRange() {
    Open(Write("a.bin", 0x400));
    form_->Edit1->setText(QStringLiteral("100"));
    QCOMPARE(form_->Label2->text(), QStringLiteral("Bytes"));
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QCOMPARE(form_->Edit2->text(), QStringLiteral("000004FF"));
    QCOMPARE(form_->Label2->text(), QStringLiteral("Incl."));
    QVERIFY(Calculate(*form_));
    const QString to = form_->Memo1->toPlainText();
    QTest::mouseClick(form_->RadioButton1, Qt::LeftButton);
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000400"));
    QCOMPARE(form_->Label2->text(), QStringLiteral("Bytes"));
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), to);
    // What cannot be converted stays as typed: a field that does not read,
    // an empty range, an end before the start, a length past the top.
    const struct {
        const char* Start;
        const char* Second;
        QRadioButton* Mode;
    } kept[] = {{"10", "G", form_->RadioButton2}, {"10", "0", form_->RadioButton2}, {"10", "F", form_->RadioButton1},
                {"FFFFFFFFFFFFFFFF", "2", form_->RadioButton2}};
    for (const auto& c : kept) {
        QTest::mouseClick(c.Mode == form_->RadioButton2 ? form_->RadioButton1 : form_->RadioButton2, Qt::LeftButton);
        form_->Edit1->setText(QLatin1String(c.Start));
        form_->Edit2->setText(QLatin1String(c.Second));
        QTest::mouseClick(c.Mode, Qt::LeftButton);
        QCOMPARE(form_->Edit2->text(), QLatin1String(c.Second));
    }
}

// A dropped file is opened as the FILE named at the start is: an image by
// its first bytes.
void OpenFileTest::droppedImageIsDetected() {
    const std::string image = dir_->WriteText("fw.txt", WriteIntelHex({{0x08000000, {1, 2, 3, 4}}}));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(image))});
    QVERIFY(DragAndDrop(*form_, &data));
    QTRY_COMPARE(form_->windowTitle(), QStringLiteral("fw.txt"));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("08000000"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000004"));
}

// The sum reads excluded bytes as the fill and sums them; a CRC only reads them.
void OpenFileTest::excludeRangesSaysHowBytesAreRead() {
    for (const bool additive : {true, false}) {
        ExcludeRangesDialog dialog(Exclusions{}, additive, form_.get());
        QString text;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) text += label->text();
        QCOMPARE(text.contains(QStringLiteral("summed")), additive);
        QCOMPARE(text.contains(QStringLiteral("read as the fill byte")), !additive);
    }
}

QTEST_MAIN(OpenFileTest)
#include "OpenFileTest.moc"
