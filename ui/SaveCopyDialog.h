#pragma once

#include "vellomar/PassSettings.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <variant>

class QComboBox;

namespace vellomar {
class SourceFile;
}

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Reads the address a result of `size` bytes is stored at: a hexadecimal
// field under the window's field rules, whose bytes must all lie at or
// below FFFFFFFF. Gives the address, or the message saying what is wrong.
std::variant<std::uint64_t, QString> ReadStoreAddress(const QString& text, unsigned size);

// Where a value lies in a file, as two commands ask for it: File > Save
// Copy With Result (the address the result is stored at in the copy) and
// Tools > Verify Stored Value (the address it is read back from), each with
// the byte order the value lies in there. OK checks the address and stays
// open, saying what is wrong, until it is right.
class SaveCopyDialog : public QDialog {
    Q_OBJECT

public:
    enum class Use { Store, Verify };

    // `address` and `order` are shown to start with; `size` is the result's
    // in bytes (with one byte, the order does not apply). With `held`, the
    // file the copy is made of or checked in, an address may name one of its
    // linker symbols (@NAME, @NAME+HEX, @NAME-HEX) when it is an ELF.
    SaveCopyDialog(std::uint64_t address, unsigned size, vellomar::ByteOrder order, QWidget* parent,
                   Use use = Use::Store, const vellomar::SourceFile* held = nullptr);

    // What OK accepted; the address given when the dialog was made until then.
    std::uint64_t Address() const { return address_; }
    // The stored byte order chosen.
    vellomar::ByteOrder Order() const;

    QLineEdit* AddressEdit = nullptr;
    // "Little-Endian", "Big-Endian", as Options > Byte Order names them.
    QComboBox* OrderBox = nullptr;
    QLabel* ErrorLabel = nullptr;
    QDialogButtonBox* Buttons = nullptr;

public slots:
    void accept() override;

private:
    std::uint64_t address_;
    unsigned size_;
    const vellomar::SourceFile* held_;
};
