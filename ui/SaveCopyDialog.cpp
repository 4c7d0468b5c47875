#include "SaveCopyDialog.h"

#include "DialogParts.h"
#include "vellomar/FormatHex.h"
#include "vellomar/RangeEntry.h"
#include "Symbols.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// `size` must be at least 1, since `size - 1` is unsigned and would wrap at 0. The limit is
// subtracted from the maximum because `address + size - 1` could itself overflow: with size 4,
// FFFFFFFFFFFFFFFC is the last address accepted.
std::variant<std::uint64_t, QString> ReadStoreAddress(const QString& text, unsigned size) {
    const vellomar::FieldValue value = vellomar::ParseHexField(text.toStdString());
    if (std::holds_alternative<vellomar::InputError>(value))
        return QStringLiteral("The address \"%1\" is not a hexadecimal number of up to sixteen digits.").arg(text);
    const std::uint64_t address = std::get<std::uint64_t>(value);
    // The field must end within the 64-bit offsets (an image's stops at
    // FFFFFFFF, which the store itself refuses, naming the file).
    if (address > UINT64_MAX - (size - 1))
        return QStringLiteral("The result's %1 bytes from %2 would run past FFFFFFFFFFFFFFFF.")
            .arg(size)
            .arg(QString::fromStdString(vellomar::FormatHex(address, 8)));
    return address;
}

SaveCopyDialog::SaveCopyDialog(std::uint64_t address, unsigned size, vellomar::ByteOrder order, QWidget* parent,
                               Use use, const vellomar::SourceFile* held)
    : QDialog(parent), address_(address), size_(size), held_(held) {
    const bool store = use == Use::Store;
    setObjectName(store ? QStringLiteral("SaveCopyDialog") : QStringLiteral("VerifyStoredDialog"));
    setWindowTitle(store ? QStringLiteral("Save Copy With Result") : QStringLiteral("Verify Stored Value"));

    const QString bytes = size == 1 ? QStringLiteral("byte") : QStringLiteral("bytes");
    auto* explanation = new QLabel(
        store ? QStringLiteral("The copy holds the result's %1 %2 at this address, in the chosen byte order.\n"
                               "They are left out of the calculation, so the result does not depend on what they "
                               "hold now.")
                    .arg(size)
                    .arg(bytes)
              : QStringLiteral("The result's %1 %2 are read at this address, in the chosen byte order, and compared "
                               "with the result computed with them read as the fill byte, as when it was stored.")
                    .arg(size)
                    .arg(bytes),
        this);
    explanation->setWordWrap(!store);
    AddressEdit = new QLineEdit(QString::fromStdString(vellomar::FormatHex(address, 8)), this);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    OrderBox = new QComboBox(this);
    OrderBox->setObjectName(QStringLiteral("OrderBox"));
    OrderBox->addItems({QStringLiteral("Little-Endian"), QStringLiteral("Big-Endian")});
    OrderBox->setCurrentIndex(order == vellomar::ByteOrder::Big ? 1 : 0);
    // A single byte lies the same in either order.
    OrderBox->setEnabled(size > 1);
    ErrorLabel = HiddenErrorLabel(this);
    Buttons = OkCancelButtons(this);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Address:"), AddressEdit);
    fields->addRow(QStringLiteral("Stored byte order:"), OrderBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(fields);
    layout->addWidget(ErrorLabel);
    layout->addWidget(Buttons);
    AddressEdit->setFocus();
    AddressEdit->selectAll();
}

vellomar::ByteOrder SaveCopyDialog::Order() const {
    return OrderBox->currentIndex() == 1 ? vellomar::ByteOrder::Big : vellomar::ByteOrder::Little;
}

void SaveCopyDialog::accept() {
    QString text = AddressEdit->text();
    if (held_ && vellomar::IsSymbolicAddress(text.toStdString())) {
        // A symbol's address (or one from the data's end), then checked as if typed.
        const auto resolved = vellomar::ResolveAddressField(text.toStdString(), "Address", *held_);
        if (const auto* message = std::get_if<std::string>(&resolved)) {
            ErrorLabel->setText(QString::fromLocal8Bit(*message));
            ErrorLabel->show();
            return;
        }
        text = QString::fromStdString(vellomar::FormatHex(std::get<std::uint64_t>(resolved), 1));
    }
    const auto read = ReadStoreAddress(text, size_);
    if (const auto* message = std::get_if<QString>(&read)) {
        ErrorLabel->setText(*message);
        ErrorLabel->show();
        return;
    }
    address_ = std::get<std::uint64_t>(read);
    QDialog::accept();
}
