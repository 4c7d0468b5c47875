#pragma once

#include "FileChooser.h"
#include "IdentifyWorker.h"
#include "Recipe.h"
#include "vellomar/Identify.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The held file as the search reads it: by its path, read as `Input` says
// (a Recipe's input key), with its data from Lowest up to End (exclusive).
struct IdentifyTarget {
    std::string Path;
    std::string Input = vellomar::kBinaryInput;
    std::uint64_t Lowest = 0;
    std::uint64_t End = 0;
};

// Reads the address of a stored value of `size` bytes: a hexadecimal field
// under the window's field rules, whose bytes must all lie in the data from
// `lowest` up to `end`. Gives the address, or the message saying what is
// wrong.
std::variant<std::uint64_t, QString> ReadFieldAddress(const QString& text, unsigned size, std::uint64_t lowest,
                                                      std::uint64_t end);

// One readable line for a match, e.g. "CRC-32/MPEG-2, 32-bit words
// little-endian, 00000000–000003FB, stored little-endian": the range found,
// and for a range found by its start or end of which several match, how
// many. `image` says whether the data has gaps, which then read as the
// match's fill.
QString DescribeMatch(const vellomar::IdentifyMatch& match, unsigned size, bool image);

// Whether the window's options can give `match`: its Read AS and Add AS
// offer 1, 2 and 4 bytes, not 8.
bool WindowCanApply(const vellomar::IdentifyMatch& match);

// Tools > Identify Checksum: the address and size of a field that holds a
// stored checksum, more builds of the same layout beside the held file, and
// Search, which runs the identification the command line runs over those
// files on a worker thread (with more files, CRCs outside the catalogue
// too) and lists what gives the stored value in every file,
// simplest first; with no match, the candidates chance would give as well,
// disabled, with their odds. OK (or a double-click) chooses a match; the
// window then takes its options.
class IdentifyDialog : public QDialog {
    Q_OBJECT

public:
    IdentifyDialog(IdentifyTarget target, QWidget* parent);
    // A search still running is asked to stop and its thread waited for
    // here (within a pass over the data or one polynomial search), before
    // anything it reports to goes.
    ~IdentifyDialog() override;

    // The match OK accepted; meaningful only once the dialog was accepted.
    const vellomar::IdentifyMatch& Chosen() const { return chosen_; }
    // What the window's options become to give it (MatchToRecipe).
    vellomar::Recipe ChosenRecipe() const;

    // From Search until its outcome has been shown.
    bool Searching() const { return searching_; }

    QLineEdit* AddressEdit = nullptr;
    // The field's size in bytes, as item data: 1 to 8.
    QComboBox* SizeBox = nullptr;
    QPushButton* SearchButton = nullptr;
    // The files searched: the held one first, then those added, by name
    // (the path is the tooltip).
    QListWidget* FilesList = nullptr;
    // "Add Files...": asks with AddFilesDialog for more builds of the same
    // layout, read as the held file is.
    QPushButton* AddFilesButton = nullptr;
    // Takes the selected added files out again; the held file stays.
    QPushButton* RemoveButton = nullptr;
    // "Searching…", the number of matches, "No match among N
    // combinations" (and the candidates chance would give), or what was
    // wrong.
    QLabel* StatusLabel = nullptr;
    // One item a match, simplest first; those the window cannot give are
    // shown but disabled. With no match, the candidates, all disabled.
    QListWidget* List = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    // How Add Files... asks for the files: Qt's open-file dialog unless
    // replaced. It is given the held file's path to start from.
    FilesChooser AddFilesDialog = ChooseFilesWithOpenDialog;
    // How the search opens each file by its path, on the worker's thread.
    vellomar::IdentifyOpener OpenFile = vellomar::OpenSourceFile;

public slots:
    // Checks the address and starts the search; does nothing while one runs.
    void Search();
    void AddFiles();
    void RemoveFiles();
    void accept() override;
    // Cancel, Escape or closing the dialog: a search under way is asked to
    // stop at once; the destructor waits for its thread.
    void reject() override;

signals:
    // A search's outcome is in the list and the status line.
    void ResultsShown();

    // Emitted on the worker's thread; reaches Collect queued.
    void WorkerDone(const vellomar::IdentifySearchOutcome& outcome);

private:
    void Collect(const vellomar::IdentifySearchOutcome& outcome);
    // Lists the candidates of a search with no match; gives how many.
    std::size_t ListCandidates(const vellomar::IdentifyFindings& found, bool image);
    void SizeChanged();
    void UpdateOk();
    void UpdateInputs();
    unsigned Size() const;
    QString DefaultAddress(unsigned size) const;
    // The field as typed (an address or a linker symbol) with the size
    // chosen, as the search takes it; or nothing, once what is wrong has
    // been said (in the status line, or in a box for a field no file can
    // hold).
    std::optional<vellomar::IdentifyRequest> ReadField();

    IdentifyTarget target_;
    std::vector<std::string> added_;               // the files added, by path, as FilesList lists them
    std::size_t searchedFiles_ = 1;                // how many files the listed matches hold in
    unsigned shownSize_ = 4;                       // the size the address was last defaulted for
    vellomar::IdentifyRequest searched_;           // the field the listed matches are for
    std::vector<vellomar::IdentifyMatch> matches_; // by list row
    vellomar::IdentifyMatch chosen_;
    bool searching_ = false;
    // Last, so destroyed first: the thread has ended before anything it
    // could reach goes.
    vellomar::IdentifyWorker worker_;
};
