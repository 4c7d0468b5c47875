/*
 * Turns typed range lines and a fill byte into exclusions, and shows the dialog they are typed in.
 * ReadExclusions does all the checking and gives either a complete result or one message. accept
 * shows that message and stays open, or stores the result in result_ and closes, so result_ never
 * holds a half-read entry.
 */
#include "ExcludeRangesDialog.h"

#include "DialogParts.h"
#include "AppTitle.h"
#include "vellomar/ExclusionEntry.h"
#include "vellomar/FormatHex.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

std::variant<Exclusions, QString> ReadExclusions(const QString& rangesText, const QString& fillText) {
    Exclusions read;
    const QStringList lines = rangesText.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString entry = lines[i].trimmed();
        if (entry.isEmpty()) continue;
        const vellomar::ExcludedRangeOutcome outcome = vellomar::ParseExcludedRange(entry.toStdString());
        if (std::holds_alternative<vellomar::InputError>(outcome))
            return QStringLiteral("Line %1, \"%2\", is not a range: write START-END or START+LENGTH in hexadecimal.")
                .arg(i + 1)
                .arg(entry);
        if (std::holds_alternative<vellomar::InvertedRange>(outcome))
            return QStringLiteral("Line %1, \"%2\", ends before it starts.").arg(i + 1).arg(entry);
        // The text and its meaning are added together, so both lists keep the same length and
        // order.
        read.Entries << entry;
        read.Ranges.push_back(std::get<vellomar::ChecksumRange>(outcome));
    }
    // Read after the ranges, so a wrong range is reported before a wrong fill byte.
    const std::optional<std::byte> fill = vellomar::ParseFillByte(fillText.toStdString());
    if (!fill) return QStringLiteral("The fill byte \"%1\" is not a hexadecimal byte, 00 to FF.").arg(fillText);
    read.Fill = *fill;
    return read;
}

ExcludeRangesDialog::ExcludeRangesDialog(const Exclusions& current, bool additive, QWidget* parent)
    : QDialog(parent), result_(current) {
    setObjectName(QStringLiteral("ExcludeRangesDialog"));
    setWindowTitle(QStringLiteral("Exclude Ranges"));

    auto* explanation = new QLabel(
        (additive ? QStringLiteral("Bytes in these ranges are summed as the fill byte, in their places.\n")
                  : QStringLiteral("Bytes in these ranges are read as the fill byte, in their places.\n")) +
            QStringLiteral("One range a line, in hexadecimal: START-END (END included) or START+LENGTH."),
        this);
    RangesEdit = new QPlainTextEdit(current.Entries.join(QLatin1Char('\n')), this);
    RangesEdit->setObjectName(QStringLiteral("RangesEdit"));
    // Tab moves on to the fill byte instead of being typed into the ranges.
    RangesEdit->setTabChangesFocus(true);
    // Unwrapped, each entry takes one row on screen, which keeps the line numbers in the messages
    // easy to follow.
    RangesEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    FillEdit = new QLineEdit(QString::fromStdString(vellomar::FormatHex(std::to_integer<unsigned>(current.Fill), 2)),
                             this);
    FillEdit->setObjectName(QStringLiteral("FillEdit"));
    ErrorLabel = HiddenErrorLabel(this);
    Buttons = OkCancelButtons(this);

    auto* fill = new QFormLayout;
    fill->addRow(QStringLiteral("Fill byte:"), FillEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(RangesEdit);
    layout->addLayout(fill);
    layout->addWidget(ErrorLabel);
    layout->addWidget(Buttons);
    RangesEdit->setFocus();
}

void ExcludeRangesDialog::accept() {
    // Both fields are read anew on each press of OK, so corrections count at once.
    const auto read = ReadExclusions(RangesEdit->toPlainText(), FillEdit->text());
    if (const auto* message = std::get_if<QString>(&read)) {
        ErrorLabel->setText(*message);
        ErrorLabel->show();
        return;
    }
    result_ = std::get<Exclusions>(read);
    QDialog::accept();
}
