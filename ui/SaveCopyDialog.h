#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <variant>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Reads the address a result of `size` bytes is stored at: a hexadecimal
// field under the window's field rules, whose bytes must all lie at or
// below FFFFFFFF. Gives the address, or the message saying what is wrong.
std::variant<std::uint64_t, QString> ReadStoreAddress(const QString& text, unsigned size);

// File > Save Copy With Result: the address the result is stored at in the
// copy. OK checks it and stays open, saying what is wrong, until it is right.
class SaveCopyDialog : public QDialog {
    Q_OBJECT

public:
    // `address` is shown to start with; `size` is the result's in bytes.
    SaveCopyDialog(std::uint64_t address, unsigned size, QWidget* parent);

    // What OK accepted; the address given when the dialog was made until then.
    std::uint64_t Address() const { return address_; }

    QLineEdit* AddressEdit = nullptr;
    QLabel* ErrorLabel = nullptr;
    QDialogButtonBox* Buttons = nullptr;

public slots:
    void accept() override;

private:
    std::uint64_t address_;
    unsigned size_;
};
