#pragma once

// The parts the window's dialogs share, made alike in each.

class QDialog;
class QDialogButtonBox;
class QLabel;
class QWidget;

// OK and Cancel without icons, as the rest of the window draws its buttons,
// wired to the dialog's accept and reject (its own, where it overrides them).
QDialogButtonBox* OkCancelButtons(QDialog* dialog);

// A word-wrapped label, hidden until a refusal is shown in it; tests find it
// as "ErrorLabel".
QLabel* HiddenErrorLabel(QWidget* parent);
