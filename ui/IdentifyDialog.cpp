#include "IdentifyDialog.h"

#include "DialogParts.h"
#include "Identification.h"
#include "MessageBoxes.h"
#include "OpenInput.h"
#include "Symbols.h"
#include "vellomar/FormatHex.h"
#include "vellomar/RangeEntry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

// The row of a list item in matches_.
constexpr int kMatchRole = Qt::UserRole;

QString Hex8(std::uint64_t value) { return QString::fromStdString(vellomar::FormatHex(value, 8)); }

// What the command line writes after a match's command: the combinations
// of its width tried, and how many would match by chance in one file.
QString MatchOdds(const vellomar::IdentifyOutcome& outcome, const vellomar::IdentifyMatch& match) {
    return QString::fromStdString(
        vellomar::MatchOddsText(outcome, match, 1, "vellomar-sum --identify with more files rules them out"));
}

QString OrderName(vellomar::ByteOrder order) {
    return order == vellomar::ByteOrder::Big ? QStringLiteral("big-endian") : QStringLiteral("little-endian");
}

} // namespace

std::variant<std::uint64_t, QString> ReadFieldAddress(const QString& text, unsigned size, std::uint64_t lowest,
                                                      std::uint64_t end) {
    const vellomar::FieldValue value = vellomar::ParseHexField(text.toStdString());
    if (std::holds_alternative<vellomar::InputError>(value))
        return QStringLiteral("The address \"%1\" is not a hexadecimal number of up to sixteen digits.").arg(text);
    const std::uint64_t address = std::get<std::uint64_t>(value);
    if (end <= lowest) return QStringLiteral("The file holds no data to search.");
    if (address < lowest || address > end || size > end - address)
        return QStringLiteral("%1 bytes from %2 do not lie in the data, %3 to %4.")
            .arg(size)
            .arg(Hex8(address), Hex8(lowest), Hex8(end - 1));
    return address;
}

QString DescribeMatch(const vellomar::IdentifyMatch& match, unsigned size, bool image) {
    QStringList parts;
    if (vellomar::IsAdditive(match.Algo)) {
        const unsigned bits = 8 * vellomar::UnitBytes(match.Add);
        switch (match.Form) {
        case vellomar::SumForm::Sum: parts << QStringLiteral("%1-bit sum").arg(bits); break;
        case vellomar::SumForm::TwosComplement:
            parts << QStringLiteral("Two's complement of the %1-bit sum").arg(bits);
            break;
        case vellomar::SumForm::OnesComplement:
            parts << QStringLiteral("Ones' complement of the %1-bit sum").arg(bits);
            break;
        }
    } else {
        parts << QString::fromStdString(vellomar::AlgorithmName(match.Algo));
    }
    if (match.Read == vellomar::UnitWidth::One)
        parts << QStringLiteral("bytes");
    else
        parts << QStringLiteral("%1-bit words %2").arg(8 * vellomar::UnitBytes(match.Read)).arg(OrderName(match.Order));

    QString range = Hex8(match.Range.Start) + QChar(0x2013) + Hex8(match.Range.Start + match.Range.Length - 1);
    const QString fill = QString::fromStdString(vellomar::FormatHex(std::to_integer<unsigned>(match.Fill), 2));
    if (match.Excluded && image)
        range += QStringLiteral(" with the field and gaps as %1").arg(fill);
    else if (match.Excluded)
        range += QStringLiteral(" with the field as %1").arg(fill);
    else if (image)
        range += QStringLiteral(" with gaps as %1").arg(fill);
    parts << range;
    if (size > 1) parts << QStringLiteral("stored ") + OrderName(match.ValueOrder);
    QString line = parts.join(QStringLiteral(", "));
    if (!WindowCanApply(match)) line += QStringLiteral(" (8-byte units: vellomar-sum only)");
    return line;
}

bool WindowCanApply(const vellomar::IdentifyMatch& match) {
    const bool sum = vellomar::IsAdditive(match.Algo);
    return match.Read != vellomar::UnitWidth::Eight && !(sum && match.Add == vellomar::UnitWidth::Eight);
}

IdentifyDialog::IdentifyDialog(IdentifyTarget target, QWidget* parent) : QDialog(parent), target_(std::move(target)) {
    setObjectName(QStringLiteral("IdentifyDialog"));
    setWindowTitle(QStringLiteral("Identify Checksum"));

    auto* explanation = new QLabel(
        QStringLiteral("Where the file holds a checksum: every additive sum and every catalogue CRC, Fletcher and "
                       "Adler, over the usual ranges, is tried against the value stored there."),
        this);
    explanation->setWordWrap(true);
    AddressEdit = new QLineEdit(DefaultAddress(shownSize_), this);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    AddressEdit->setAcceptDrops(false);
    SizeBox = new QComboBox(this);
    SizeBox->setObjectName(QStringLiteral("SizeBox"));
    for (unsigned size = 1; size <= 8; ++size)
        SizeBox->addItem(size == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(size), size);
    SizeBox->setCurrentIndex(SizeBox->findData(4u));
    SearchButton = new QPushButton(QStringLiteral("Search"), this);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    SearchButton->setDefault(true);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    // A long match keeps its start and its end; the whole line is its tooltip.
    List->setTextElideMode(Qt::ElideMiddle);
    List->setWordWrap(false);
    Buttons = OkCancelButtons(this);
    // Enter searches; OK is pressed, or a match double-clicked, to choose.
    Buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);

    connect(SearchButton, &QPushButton::clicked, this, &IdentifyDialog::Search);
    connect(SizeBox, &QComboBox::currentIndexChanged, this, &IdentifyDialog::SizeChanged);
    connect(List, &QListWidget::itemSelectionChanged, this, &IdentifyDialog::UpdateOk);
    connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (!(item->flags() & Qt::ItemIsEnabled)) return;
        List->setCurrentItem(item);
        accept();
    });
    connect(this, &IdentifyDialog::WorkerDone, this, &IdentifyDialog::Collect, Qt::QueuedConnection);

    auto* field = new QHBoxLayout;
    field->addWidget(AddressEdit, 1);
    field->addWidget(SizeBox);
    field->addWidget(SearchButton);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Stored at:"), field);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(fields);
    layout->addWidget(StatusLabel);
    layout->addWidget(List);
    layout->addWidget(Buttons);
    resize(620, 380);
    UpdateOk();
    AddressEdit->setFocus();
    AddressEdit->selectAll();
}

IdentifyDialog::~IdentifyDialog() = default;

unsigned IdentifyDialog::Size() const { return SizeBox->currentData().toUInt(); }

QString IdentifyDialog::DefaultAddress(unsigned size) const {
    // The last bytes of the data, where a checksum is most often kept.
    return Hex8(target_.End - target_.Lowest >= size ? target_.End - size : target_.Lowest);
}

void IdentifyDialog::SizeChanged() {
    // The address follows the size while it is still the default one.
    if (AddressEdit->text() == DefaultAddress(shownSize_)) AddressEdit->setText(DefaultAddress(Size()));
    shownSize_ = Size();
}

void IdentifyDialog::Search() {
    if (searching_) return;
    const unsigned size = Size();
    QString text = AddressEdit->text();
    if (text.startsWith(QLatin1Char('@'))) {
        // A linker symbol of the file, which is opened again to read them.
        std::variant<std::uint64_t, std::string> resolved = std::string();
        try {
            const vellomar::OpenedInput opened = vellomar::OpenInput(target_.Path, target_.Input);
            resolved = vellomar::ResolveAddressField(text.toStdString(), "Stored at", *opened.Source);
        } catch (const std::exception& e) {
            resolved = std::string(e.what());
        }
        if (const auto* message = std::get_if<std::string>(&resolved)) {
            StatusLabel->setText(QString::fromLocal8Bit(*message));
            return;
        }
        text = Hex8(std::get<std::uint64_t>(resolved));
    }
    // A field that no file can hold is an input error, said in a box as
    // the window's other field errors are; one outside this file's data is
    // said in the status line.
    const vellomar::FieldValue typed = vellomar::ParseHexField(text.toStdString());
    if (const auto* address = std::get_if<std::uint64_t>(&typed)) {
        try {
            vellomar::CheckIdentifyField({*address, size, std::nullopt});
        } catch (const vellomar::IdentifyFieldError& error) {
            ShowMessage(this, QString::fromLatin1(vellomar::kInputErrorText),
                        QStringLiteral("Stored at: ") + ErrorReportText(QString::fromStdString(error.what())));
            AddressEdit->setFocus();
            return;
        }
    }
    const auto read = ReadFieldAddress(text, size, target_.Lowest, target_.End);
    if (const auto* message = std::get_if<QString>(&read)) {
        StatusLabel->setText(*message);
        return;
    }
    vellomar::IdentifyJob job;
    job.Paths = {target_.Path};
    job.Asked.Input = target_.Input;
    job.Request.Address = std::get<std::uint64_t>(read);
    job.Request.Size = size;

    searching_ = true;
    searched_ = job.Request;
    matches_.clear();
    List->clear();
    StatusLabel->setText(QStringLiteral("Searching\u2026"));
    for (QWidget* input :
         {static_cast<QWidget*>(AddressEdit), static_cast<QWidget*>(SizeBox), static_cast<QWidget*>(SearchButton)})
        input->setEnabled(false);
    UpdateOk();
    worker_.Start(std::move(job), [this](vellomar::IdentifySearchOutcome outcome) { emit WorkerDone(outcome); });
}

void IdentifyDialog::Collect(const vellomar::IdentifySearchOutcome& outcome) {
    worker_.Join(); // its last act was to send this
    searching_ = false;
    for (QWidget* input :
         {static_cast<QWidget*>(AddressEdit), static_cast<QWidget*>(SizeBox), static_cast<QWidget*>(SearchButton)})
        input->setEnabled(true);
    if (outcome.Failure) {
        try {
            std::rethrow_exception(outcome.Failure);
        } catch (const std::exception& failure) {
            // The engine's messages carry paths in the system's file-name
            // encoding and the system's error text in the locale's.
            StatusLabel->setText(ErrorReportText(QString::fromLocal8Bit(failure.what())));
        } catch (...) {
            StatusLabel->setText(QStringLiteral("The search failed."));
        }
    } else {
        matches_ = outcome.Findings->Outcome.Matches;
        const bool image = vellomar::IsImageInput(target_.Input);
        const vellomar::IdentifyOutcome& found = outcome.Findings->Outcome;
        for (std::size_t row = 0; row < matches_.size(); ++row) {
            const QString text = DescribeMatch(matches_[row], searched_.Size, image);
            auto* item = new QListWidgetItem(text, List);
            item->setToolTip(text + QLatin1Char('\n') + MatchOdds(found, matches_[row]));
            item->setData(kMatchRole, static_cast<qulonglong>(row));
            if (!WindowCanApply(matches_[row])) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
        // The counts the command line gives for the same search: of the
        // combinations whose value has the simplest match's width.
        const qulonglong tried = found.Tried;
        if (matches_.empty())
            StatusLabel->setText(QStringLiteral("No match among %1 combinations.").arg(tried));
        else if (matches_.size() == 1)
            StatusLabel->setText(QStringLiteral("1 match gives the stored value: %1.").arg(MatchOdds(found, matches_[0])));
        else
            StatusLabel->setText(QStringLiteral("%1 matches give the stored value, the simplest first: %2.")
                                     .arg(matches_.size())
                                     .arg(MatchOdds(found, matches_[0])));
        // The simplest match the window can give is chosen to start with.
        for (int row = 0; row < List->count(); ++row)
            if (List->item(row)->flags() & Qt::ItemIsEnabled) {
                List->setCurrentRow(row);
                break;
            }
    }
    UpdateOk();
    emit ResultsShown();
}

void IdentifyDialog::UpdateOk() {
    const QList<QListWidgetItem*> selected = List->selectedItems();
    Buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!searching_ && !selected.isEmpty() && (selected.first()->flags() & Qt::ItemIsEnabled));
}

vellomar::Recipe IdentifyDialog::ChosenRecipe() const {
    vellomar::Recipe asked;
    asked.Input = target_.Input;
    return vellomar::MatchToRecipe(chosen_, searched_, asked);
}

void IdentifyDialog::accept() {
    const QList<QListWidgetItem*> selected = List->selectedItems();
    if (searching_ || selected.isEmpty() || !(selected.first()->flags() & Qt::ItemIsEnabled)) return;
    chosen_ = matches_[selected.first()->data(kMatchRole).toULongLong()];
    QDialog::accept();
}
