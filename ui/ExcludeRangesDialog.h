#pragma once

#include "vellomar/PassSettings.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <variant>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The excluded ranges and the fill byte as the window holds them: the
// entries as typed (one range each), what they mean, and the fill.
struct Exclusions {
    QStringList Entries;
    std::vector<vellomar::ChecksumRange> Ranges;
    std::byte Fill{0};

    bool IsDefault() const { return Ranges.empty() && Fill == std::byte{0}; }
};

// Reads the ranges text (one range a line, START-END or START+LENGTH under
// the field rules, as vellomar-sum's --exclude takes them; blanks around an
// entry and blank lines are passed over) and the fill byte. Gives the
// exclusions, or the message naming the first entry that is wrong.
std::variant<Exclusions, QString> ReadExclusions(const QString& rangesText, const QString& fillText);

// Options > Exclude Ranges: the ranges, one a line, and the fill byte.
// OK checks every entry and stays open, naming the first wrong one, until
// all are right.
class ExcludeRangesDialog : public QDialog {
    Q_OBJECT

public:
    // `additive`: the algorithm chosen is the additive sum, whose excluded
    // bytes are summed as the fill byte; any other reads them as it.
    ExcludeRangesDialog(const Exclusions& current, bool additive, QWidget* parent);

    // What OK accepted; the exclusions given when the dialog was made until
    // then.
    const Exclusions& Result() const { return result_; }

    QPlainTextEdit* RangesEdit = nullptr;
    QLineEdit* FillEdit = nullptr;
    QLabel* ErrorLabel = nullptr;
    QDialogButtonBox* Buttons = nullptr;

public slots:
    void accept() override;

private:
    Exclusions result_;
};
