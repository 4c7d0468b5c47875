/*
 * Builds the button row and the error line for dialogs, each parented to the widget passed in,
 * which deletes it.
 */
#include "DialogParts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>

QDialogButtonBox* OkCancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    for (QAbstractButton* button : buttons->buttons()) button->setIcon(QIcon());
    // accept and reject are virtual, so these pointers to QDialog's own slots still reach an
    // override.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QLabel* HiddenErrorLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("ErrorLabel"));
    label->setWordWrap(true);
    label->hide();
    return label;
}
