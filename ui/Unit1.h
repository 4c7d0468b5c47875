#pragma once

#include "vellomar/Algorithm.h"
#include "ExcludeRangesDialog.h"
#include "FileChooser.h"
#include "FirmwareImage.h"
#include "PassRunner.h"
#include "Recipe.h"
#include "StorePlan.h"
#include "vellomar/PassSettings.h"
#include "vellomar/RangeEntry.h"
#include "vellomar/ResultLines.h"
#include "vellomar/SourceFile.h"
#include "vellomar/UnitWidth.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The program's one window: Open File chooses and holds the file, Calculate
// turns the range fields and the width choices into a checksum pass over it
// and shows the two result lines. Every designed control is created here by
// hand, at its designed position and size in a fixed 576 x 285 client area
// (ClientArea, the central widget); the menu bar lies above that area, and
// a status line below it only while some option differs from its start.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    // FormDestroy; a pass still running is stopped and waited for by the
    // pass runner's destruction, before the held file's.
    ~TForm1() override;

    QWidget* ClientArea = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label2 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QRadioButton* RadioButton5 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QRadioButton* RadioButton6 = nullptr;
    QRadioButton* RadioButton7 = nullptr;
    QRadioButton* RadioButton8 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    QAction* OpenFileAction = nullptr;
    QAction* OpenImageAction = nullptr;
    // Enabled while a file is held and no pass runs.
    QAction* SaveCopyAction = nullptr;
    QAction* QuitAction = nullptr;
    QAction* CopyResultAction = nullptr;
    QAction* LittleEndianAction = nullptr;
    QAction* BigEndianAction = nullptr;
    QAction* SumAction = nullptr;
    QAction* TwosComplementAction = nullptr;
    QAction* OnesComplementAction = nullptr;
    QAction* ExcludeRangesAction = nullptr;
    // Options > Pad Range with Fill Byte: the range is read as given, the
    // bytes past the data reading as the fill byte, instead of being
    // clipped to the data.
    QAction* PadRangeAction = nullptr;
    // Options > Algorithm: Additive Sum first, then the common checksums,
    // each holding its name as data.
    QList<QAction*> AlgorithmActions;
    // In the same group: the last algorithm chosen by Other... that is not
    // one of AlgorithmActions, by name; hidden until there is one.
    QAction* OtherAlgorithmAction = nullptr;
    // Options > Algorithm > Other...: the AlgorithmDialog.
    QAction* ChooseAlgorithmAction = nullptr;
    QMenu* ResultMenu = nullptr;
    // Tools > Identify Checksum...: enabled while a file is held and no pass
    // runs.
    QAction* IdentifyAction = nullptr;
    // Tools > Verify Stored Value...: enabled as IdentifyAction is.
    QAction* VerifyAction = nullptr;
    QAction* AboutAction = nullptr;
    // Under the client area; hidden while every option is at its start.
    QLabel* StatusLine = nullptr;

    // How Open File and Open Firmware Image ask for the file: Qt's open-file
    // dialog, with every file or firmware images chosen, unless replaced.
    FileChooser OpenDialog1 = ChooseFileWithOpenDialog;
    FileChooser OpenImageDialog1 = ChooseImageWithOpenDialog;
    // How Open Firmware Image opens the chosen file.
    FirmwareImageOpener OpenImage1 = OpenFirmwareImage;
    // How Save Copy With Result asks for the copy's path: Qt's save-file
    // dialog unless replaced. It is given the path to suggest.
    FileChooser SaveDialog1 = ChooseFileWithSaveDialog;

    // The FILE named on the command line: opened as Open Firmware Image opens
    // it when its first bytes say it is an image (':' or 'S' as the first
    // character that is not blank, an ELF header), else as Open File opens it. Failures are reported as
    // those commands report them.
    void OpenAtStart(const QString& path);

    // Makes `file` the held SourceFile, releasing the one held before, shows
    // its name as the caption and its size in Edit2 (and 0 in Edit1 after an
    // image), and clears the result box. Open File ends here once
    // the chosen file is open. Throws FileReadError, with nothing changed, if
    // the size cannot be had. Not while a pass runs.
    void HoldSourceFile(std::unique_ptr<vellomar::SourceFile> file);

    // The held file, or nullptr.
    vellomar::SourceFile* HeldFile() const { return sourceFile_.get(); }

    // Whether a pass runs: every command is refused until it has ended.
    bool PassRunning() const { return pass_.Running(); }
    // The pass runner, for watching its progress dialog and its end.
    const PassRunner& Pass() const { return pass_; }

    // What the menus and choices ask for, as a Recipe: the pass settings
    // (with the read width of the radio buttons), Add AS, the sum's form and
    // how the held file is read, whether the range is padded; no range, no
    // store target.
    vellomar::Recipe OptionsRecipe() const;

    // The pass settings the options give: OptionsRecipe's.
    vellomar::PassSettings Settings() const;

public slots:
    // Open File: choose, open and hold a file. Throws FileOpenError.
    void Button1Click();
    // Calculate: check the fields and start the pass, which shows the two
    // lines when it ends (PassFinished).
    void Button2Click();
    // Releases the held SourceFile, unless a pass runs, which reads it.
    void FormDestroy();

    // File > Open Firmware Image: choose, open and hold an Intel HEX,
    // S-record or ELF file; the fields get its address range.
    void OpenImageClick();
    // Edit > Copy Result: the result box's text to the clipboard.
    void CopyResultClick();
    // File > Save Copy With Result: asks for the address and the copy's
    // path, then computes the value with its field excluded and stores it
    // there in a copy of the held file, both on the pass's worker. The
    // result box then shows the two lines and where the value went.
    void SaveCopyClick();
    // Options > Exclude Ranges.
    void ExcludeRangesClick();
    // Options > Algorithm > Other...: the algorithm chosen in the dialog
    // becomes the current one; Cancel changes nothing.
    void ChooseAlgorithmClick();
    // Tools > Identify Checksum: asks where the held file stores a checksum,
    // searches what gives it (IdentifyDialog), and sets the options to the
    // match chosen; Cancel changes nothing.
    void IdentifyClick();
    // Tools > Verify Stored Value: asks where the held file stores the
    // result and in which byte order, computes it with that field read as
    // the fill byte and compares it with the bytes stored there. The result
    // box then shows the two lines and "NAME: OK" or "NAME: FAILED (stored
    // ..., computed ...)", as vellomar-sum --verify says it.
    void VerifyClick();
    // Help > About Vellomar.
    void AboutClick();

signals:
    // A pass's outcome has been shown (its lines, its error report, or
    // nothing when it was cancelled).
    void PassShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateMenus();
    void OpenFile(const QString& path);
    void OpenDroppedFile(const QString& path);
    // The result box as it starts: "Result".
    void ClearResult();
    // By Length and To switched: Edit2 converted so that the range stays
    // the same, and Label2's caption for the mode.
    void RangeModeChanged(bool to);
    void HoldImage(FirmwareImage image, const QString& path);
    void PassFinished(const vellomar::PassOutcome& outcome);
    void StoreFinished(const vellomar::PassOutcome& outcome);
    void VerifyFinished(const vellomar::PassOutcome& outcome);
    // Starts the pass of `recipe` over the fields' range of the held file
    // (padded as the recipe asks), with `settings`, then `after`.
    void StartPass(const vellomar::Recipe& recipe, const vellomar::PassSettings& settings,
                   vellomar::AfterPass after = {}, const QString& afterLabel = {});
    // Where Save Copy and Verify look for the value unless told otherwise,
    // and in which byte order.
    std::uint64_t OfferedAddress(const vellomar::Recipe& recipe) const;
    vellomar::ByteOrder OfferedOrder() const;
    // The range the fields give, or nothing once the message saying why
    // not has been shown.
    std::optional<vellomar::ChecksumRange> FieldRange();
    std::optional<vellomar::ChecksumRange> SymbolicFieldRange(vellomar::RangeMode mode);
    std::optional<vellomar::ChecksumRange> PassRange();
    // OptionsRecipe with the fields' range, once a file is held; or nothing
    // once the message saying why not has been shown.
    std::optional<vellomar::Recipe> PassRecipe();
    void EnableSaveCopy();
    void ShowOptions();
    void FitCaptions();
    // Runs a command of the window unless a pass runs; its failures end in
    // the error report.
    void Command(void (TForm1::*command)());
    vellomar::UnitWidth ReadWidth() const;
    vellomar::UnitWidth AddWidth() const;
    vellomar::ByteOrder Order() const;
    vellomar::SumForm Form() const;
    vellomar::Algorithm Algo() const;
    // Checks the menu entry for `algorithm`: its own entry among
    // AlgorithmActions, else OtherAlgorithmAction, which then names it.
    void SetAlgorithm(const vellomar::Algorithm& algorithm);
    // Sets every option and the range fields as `recipe` asks (an
    // identified match's, MatchToRecipe), its range over data from `lowest`
    // up to `end`, so that Calculate gives what it gives.
    void ApplyRecipe(const vellomar::Recipe& recipe, std::uint64_t lowest, std::uint64_t end);

    QString previousPath_;
    // The firmware image held, by its path, so that a new fill byte can open
    // it again; empty when the held file is a plain file.
    QString heldImagePath_;
    Exclusions exclusions_;
    // What OtherAlgorithmAction stands for.
    vellomar::Algorithm other_;
    // The recipe of the pass that runs: its lines are made as it asked
    // when the pass started, whatever the options are now.
    vellomar::Recipe passRecipe_;
    // A file dropped while a pass ran, opened once it has ended.
    std::optional<QString> droppedDuringPass_;
    // What the running pass stores, when it is Save Copy With Result's
    // (passRecipe_'s Store target). When the copy replaces the held file
    // itself (IntoInput), the file is opened again.
    std::optional<vellomar::StorePlan> store_;
    // The path Save Copy With Result chose the last time, empty until then.
    QString previousSavePath_;
    // The stored byte order of the identify match chosen last, offered by
    // Save Copy and Verify in place of Byte Order's until Byte Order is
    // chosen again.
    std::optional<vellomar::ByteOrder> storeOrder_;

    // The held file comes before the pass runner, so it is destroyed after
    // it: the runner stops its pass and waits for its thread first.
    std::unique_ptr<vellomar::SourceFile> sourceFile_;
    // What the running pass reads: the held file, read on past its data as
    // the fill byte when the range is padded (PassSource). Destroyed after
    // the runner, whose pass reads it, and before the held file, which it
    // reads.
    std::unique_ptr<vellomar::SourceFile> passSource_;
    PassRunner pass_{this};
};

// The application's main window, created by the program's entry.
extern TForm1* Form1;
