#pragma once

#include "FileChooser.h"
#include "PassRunner.h"
#include "SourceFile.h"
#include "UnitWidth.h"

#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The program's one window: Open File chooses and holds the file, Calculate
// turns the range fields and the width choices into a checksum pass over it
// and shows the two result lines. Every control is created here by hand, at
// its designed position and size in a fixed 576 x 285 client area.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    // Stops a pass still running, then FormDestroy.
    ~TForm1() override;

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

    // How Open File asks for the file: Qt's open-file dialog unless replaced.
    FileChooser OpenDialog1 = ChooseFileWithOpenDialog;

    // Makes `file` the held SourceFile, releasing the one held before, shows
    // its name as the caption and its size in Edit2. Open File ends here once
    // the chosen file is open. Throws FileReadError, with nothing changed, if
    // the size cannot be had.
    void HoldSourceFile(std::unique_ptr<vellomar::SourceFile> file);

public slots:
    // Open File: choose, open and hold a file. Throws FileOpenError. Does
    // nothing while a pass runs.
    void Button1Click();
    // Calculate: check the fields, run the pass, show the two lines. Throws
    // FileReadError. Does nothing while a pass runs.
    void Button2Click();
    // Releases the held SourceFile.
    void FormDestroy();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OpenFile(const QString& path);
    void OpenDroppedFile(const QString& path);
    void FitCaptions();
    vellomar::UnitWidth ReadWidth() const;
    vellomar::UnitWidth AddWidth() const;

    QString previousPath_;
    PassRunner pass_{this};
};

// The application's main window, created by the program's entry.
extern TForm1* Form1;

// The file the window works on: none until the first successful Open File,
// replaced by every later one, released by FormDestroy. Only the window's
// handlers touch it; a pass borrows it while it runs.
extern std::unique_ptr<vellomar::SourceFile> SourceFile;
