#pragma once

#include "vellomar/Algorithm.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// Options > Algorithm > Other...: any algorithm the engine computes but the
// additive sum. A list of every catalogue CRC by name, then Fletcher-16,
// Fletcher-32 and Adler-32, narrowed by a filter; or a CRC model line typed
// as the catalogue writes them, which, when given, is taken over the list.
// OK stays disabled until one or the other is given, and a model line the
// engine refuses keeps the dialog open with the reason.
class AlgorithmDialog : public QDialog {
    Q_OBJECT

public:
    // `current` is selected in the list when it is there; a CRC that is not
    // there (a model typed before) fills the model field instead.
    AlgorithmDialog(const vellomar::Algorithm& current, QWidget* parent);

    // What OK accepted; the algorithm given when the dialog was made until
    // then.
    vellomar::Algorithm Chosen() const { return chosen_; }

    QLineEdit* FilterEdit = nullptr;
    // Each item's text is the algorithm's name, the one FindAlgorithm takes.
    QListWidget* List = nullptr;
    QLineEdit* ModelEdit = nullptr;
    QLabel* ErrorLabel = nullptr;
    QDialogButtonBox* Buttons = nullptr;

public slots:
    void accept() override;

private:
    // Hides the items whose name (and aliases) do not hold `text`, in any
    // case; a selected item that is hidden is no longer selected.
    void Filter(const QString& text);
    // The selected item, when it is shown.
    QListWidgetItem* SelectedItem() const;
    void UpdateOk();

    vellomar::Algorithm chosen_;
};
