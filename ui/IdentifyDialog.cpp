/*
 * Searches for the algorithm, range and byte order that give a value stored in a file, and turns
 * the match picked into a recipe. ReadField makes a request of the address text, Search hands it
 * with the file paths to worker_, and the WorkerDone signal brings the outcome back to Collect,
 * which fills the list. searching_ is set from Search to Collect and holds off edits and OK
 * meanwhile. searched_ and searchedFiles_ keep what was asked, since the results are described by
 * them. Each enabled row carries its index in matches_, which accept uses to set chosen_.
 */
#include "IdentifyDialog.h"

#include "DialogParts.h"
#include "Identification.h"
#include "MessageBoxes.h"
#include "OpenInput.h"
#include "Symbols.h"
#include "vellomar/FormatHex.h"
#include "vellomar/MessageName.h"
#include "vellomar/RangeEntry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// The row of a list item in matches_.
constexpr int kMatchRole = Qt::UserRole;

// DefaultAddress writes its text with this and SizeChanged compares against it, so a change of
// format has to reach both through here.
QString Hex8(std::uint64_t value) { return QString::fromStdString(vellomar::FormatHex(value, 8)); }

// What the command line writes after a match's command: the combinations
// of its width tried, and how many would match by chance in `files` files.
QString MatchOdds(const vellomar::IdentifyOutcome& outcome, const vellomar::IdentifyMatch& match, std::size_t files) {
    return QString::fromStdString(
        vellomar::MatchOddsText(outcome, match, files, "more builds added with Add Files... rule them out"));
}

QString OrderName(vellomar::ByteOrder order) {
    return order == vellomar::ByteOrder::Big ? QStringLiteral("big-endian") : QStringLiteral("little-endian");
}

} // namespace

// Reads a plain hexadecimal address and checks that `size` bytes from it lie in the data. `end` is
// the address just past the last byte, which is why the message shows end - 1.
std::variant<std::uint64_t, QString> ReadFieldAddress(const QString& text, unsigned size, std::uint64_t lowest,
                                                      std::uint64_t end) {
    const vellomar::FieldValue value = vellomar::ParseHexField(text.toStdString());
    if (std::holds_alternative<vellomar::InputError>(value))
        return QStringLiteral("The address \"%1\" is not a hexadecimal number of up to sixteen digits.").arg(text);
    const std::uint64_t address = std::get<std::uint64_t>(value);
    // Tested before the bounds, so an empty file gets its own message and end - 1 below cannot
    // wrap around.
    if (end <= lowest) return QStringLiteral("The file holds no data to search.");
    // The room left is compared, not address + size, which could wrap near the top of 64 bits;
    // address > end is ruled out first so that the subtraction cannot wrap either. For data from
    // 0x1000 with end 0x2000 and 4 bytes, 0x1FFC passes with exactly 4 left, and 0x1FFD is refused
    // with 3.
    if (address < lowest || address > end || size > end - address)
        return QStringLiteral("%1 bytes from %2 do not lie in the data, %3 to %4.")
            .arg(size)
            .arg(Hex8(address), Hex8(lowest), Hex8(end - 1));
    return address;
}

// Builds the line in the order algorithm, units read, range, stored byte order, joined by commas.
// Matches and candidates are both described by it, so they read alike.
QString DescribeMatch(const vellomar::IdentifyMatch& match, unsigned size, bool image) {
    QStringList parts;
    if (vellomar::IsAdditive(match.Algo)) {
        // UnitBytes counts bytes, so a unit of 2 is named a 16-bit sum.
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
    // Single bytes have no order to name; only wider units say theirs.
    if (match.Read == vellomar::UnitWidth::One)
        parts << QStringLiteral("bytes");
    else
        parts << QStringLiteral("%1-bit words %2").arg(8 * vellomar::UnitBytes(match.Read)).arg(OrderName(match.Order));

    // The end is shown as the last address included, so a start of 0x100 and a length of 0x10 end
    // at 0x10F.
    QString range = Hex8(match.Range.Start) + QChar(0x2013) + Hex8(match.Range.Start + match.Range.Length - 1);
    const QString fill = QString::fromStdString(vellomar::FormatHex(std::to_integer<unsigned>(match.Fill), 2));
    // The fill is named only where it stands in for something: the excluded field, an image's
    // gaps, or both. The case of both is tested first, as either of the others would also fit it
    // and tell half.
    if (match.Excluded && image)
        range += QStringLiteral(" with the field and gaps as %1").arg(fill);
    else if (match.Excluded)
        range += QStringLiteral(" with the field as %1").arg(fill);
    else if (image)
        range += QStringLiteral(" with gaps as %1").arg(fill);
    // Found by its start or end: the longest range shown, of how many.
    if (match.Ranged && match.Ranges > 1)
        range += QStringLiteral(" (the longest of %1 ranges that match)").arg(static_cast<qulonglong>(match.Ranges));
    parts << range;
    // A one-byte value has no byte order, so nothing is said of it.
    if (size > 1) parts << QStringLiteral("stored ") + OrderName(match.ValueOrder);
    QString line = parts.join(QStringLiteral(", "));
    if (!WindowCanApply(match)) line += QStringLiteral(" (8-byte units: vellomar-sum only)");
    return line;
}

// Eight-byte units rule a match out, whether read or added. Add is looked at for sums alone, so
// its value cannot disable a CRC.
bool WindowCanApply(const vellomar::IdentifyMatch& match) {
    const bool sum = vellomar::IsAdditive(match.Algo);
    return match.Read != vellomar::UnitWidth::Eight && !(sum && match.Add == vellomar::UnitWidth::Eight);
}

IdentifyDialog::IdentifyDialog(IdentifyTarget target, QWidget* parent) : QDialog(parent), target_(std::move(target)) {
    setObjectName(QStringLiteral("IdentifyDialog"));
    setWindowTitle(QStringLiteral("Identify Checksum"));

    auto* explanation = new QLabel(
        QStringLiteral("Where the file holds a checksum: every additive sum and every catalogue CRC, Fletcher and "
                       "Adler, over the usual ranges, is tried against the value stored there. More builds of the "
                       "same layout rule chance out and find CRCs outside the catalogue: of 8 or 16 bits from three "
                       "or four of one length, of any width from three or four of different lengths."),
        this);
    explanation->setWordWrap(true);
    // Uses target_, since the parameter was moved from in the initializer list.
    AddressEdit = new QLineEdit(DefaultAddress(shownSize_), this);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    AddressEdit->setAcceptDrops(false);
    SizeBox = new QComboBox(this);
    SizeBox->setObjectName(QStringLiteral("SizeBox"));
    for (unsigned size = 1; size <= 8; ++size)
        SizeBox->addItem(size == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(size), size);
    // Found by its data, the byte count that Size() reads back, not by its position. Done before
    // the signal is connected, so SizeChanged does not run during construction.
    SizeBox->setCurrentIndex(SizeBox->findData(4u));
    SearchButton = new QPushButton(QStringLiteral("Search"), this);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    SearchButton->setDefault(true);
    FilesList = new QListWidget(this);
    FilesList->setObjectName(QStringLiteral("FilesList"));
    FilesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FilesList->setTextElideMode(Qt::ElideMiddle);
    {
        const QString held = QFile::decodeName(QByteArray::fromStdString(target_.Path));
        // The held file is always row 0 and is never removed, so row n of the added files belongs
        // to added_[n - 1].
        auto* item = new QListWidgetItem(QFileInfo(held).fileName() + QStringLiteral(" (held)"), FilesList);
        item->setToolTip(held);
    }
    // Four rows show; more scroll.
    FilesList->setMaximumHeight(FilesList->sizeHintForRow(0) * 4 + 2 * FilesList->frameWidth());
    AddFilesButton = new QPushButton(QStringLiteral("Add Files..."), this);
    AddFilesButton->setObjectName(QStringLiteral("AddFilesButton"));
    AddFilesButton->setAutoDefault(false);
    RemoveButton = new QPushButton(QStringLiteral("Remove"), this);
    RemoveButton->setObjectName(QStringLiteral("RemoveButton"));
    RemoveButton->setAutoDefault(false);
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
    connect(AddFilesButton, &QPushButton::clicked, this, &IdentifyDialog::AddFiles);
    connect(RemoveButton, &QPushButton::clicked, this, &IdentifyDialog::RemoveFiles);
    connect(FilesList, &QListWidget::itemSelectionChanged, this, &IdentifyDialog::UpdateInputs);
    connect(SizeBox, &QComboBox::currentIndexChanged, this, &IdentifyDialog::SizeChanged);
    connect(List, &QListWidget::itemSelectionChanged, this, &IdentifyDialog::UpdateOk);
    connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // accept refuses a disabled row too, but only after the current row had moved to it.
        if (!(item->flags() & Qt::ItemIsEnabled)) return;
        List->setCurrentItem(item);
        accept();
    });
    // The signal is emitted from the worker's callback. Queued, Collect runs from the dialog's own
    // event loop, where it may touch widgets and join the thread; called directly, it would have
    // the worker wait for itself.
    connect(this, &IdentifyDialog::WorkerDone, this, &IdentifyDialog::Collect, Qt::QueuedConnection);

    auto* field = new QHBoxLayout;
    field->addWidget(AddressEdit, 1);
    field->addWidget(SizeBox);
    field->addWidget(SearchButton);
    auto* fileButtons = new QVBoxLayout;
    fileButtons->addWidget(AddFilesButton);
    fileButtons->addWidget(RemoveButton);
    fileButtons->addStretch(1);
    auto* files = new QHBoxLayout;
    files->addWidget(FilesList, 1);
    files->addLayout(fileButtons);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Stored at:"), field);
    fields->addRow(QStringLiteral("Files:"), files);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(fields);
    layout->addWidget(StatusLabel);
    layout->addWidget(List, 1);
    layout->addWidget(Buttons);
    resize(620, 460);
    UpdateInputs();
    UpdateOk();
    AddressEdit->setFocus();
    AddressEdit->selectAll();
}

// The worker's callback holds `this`, so its thread has to end before the members go. Stop comes
// first so that Join need not wait for a full search.
IdentifyDialog::~IdentifyDialog() {
    worker_.Stop();
    worker_.Join();
}

unsigned IdentifyDialog::Size() const { return SizeBox->currentData().toUInt(); }

// With data ending at 0x2000, a 4-byte field gives 0x1FFC. Data shorter than the field gives its
// lowest address instead of one before the data, and ReadFieldAddress then refuses it.
QString IdentifyDialog::DefaultAddress(unsigned size) const {
    // The last bytes of the data, where a checksum is most often kept.
    return Hex8(target_.End - target_.Lowest >= size ? target_.End - size : target_.Lowest);
}

void IdentifyDialog::SizeChanged() {
    // The address follows the size while it is still the default one.
    if (AddressEdit->text() == DefaultAddress(shownSize_)) AddressEdit->setText(DefaultAddress(Size()));
    // Set last, as the comparison above needs the size the address was made for. With data ending
    // at 0x2000, going from 4 bytes to 2 moves 0x1FFC to 0x1FFE, while an address typed by hand
    // stays.
    shownSize_ = Size();
}

void IdentifyDialog::AddFiles() {
    if (searching_) return;
    const QStringList chosen = AddFilesDialog(this, QFile::decodeName(QByteArray::fromStdString(target_.Path)));
    for (const QString& path : chosen) {
        // Paths are kept in the system's file-name encoding, the form target_.Path has, so the two
        // compare; the list shows the Qt string.
        const std::string native = QFile::encodeName(path).toStdString();
        // Each file once: the same file twice rules nothing out.
        if (native == target_.Path || std::find(added_.begin(), added_.end(), native) != added_.end()) continue;
        added_.push_back(native);
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), FilesList);
        item->setToolTip(path);
    }
    UpdateInputs();
}

void IdentifyDialog::RemoveFiles() {
    if (searching_) return;
    // From the last row up, so that the rows still to go keep their numbers.
    for (int row = FilesList->count() - 1; row >= 1; --row)
        if (FilesList->item(row)->isSelected()) {
            // Row 0 has no entry in added_, so row 3 is added_[2]. Both lists lose the entry in
            // the same step to stay paired.
            added_.erase(added_.begin() + (row - 1));
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete FilesList->takeItem(row);
        }
    UpdateInputs();
}

// Run after each change of searching_, of the file list or of its selection, so the buttons follow
// all three.
void IdentifyDialog::UpdateInputs() {
    for (QWidget* input : {static_cast<QWidget*>(AddressEdit), static_cast<QWidget*>(SizeBox),
                           static_cast<QWidget*>(SearchButton), static_cast<QWidget*>(AddFilesButton)})
        input->setEnabled(!searching_);
    // Counted from row 1: selecting the held file alone does not enable Remove.
    bool removable = false;
    for (int row = 1; row < FilesList->count(); ++row) removable = removable || FilesList->item(row)->isSelected();
    RemoveButton->setEnabled(!searching_ && removable);
}

// Gives the request, or nothing once the user has been told why. Symbolic text is first resolved
// to an address and rewritten as hexadecimal, so it goes through the same checks as a typed
// number.
std::optional<vellomar::IdentifyRequest> IdentifyDialog::ReadField() {
    const unsigned size = Size();
    QString text = AddressEdit->text();
    // Counted from each file's end, the field lies at each one's own address.
    const bool fromEnd = !text.startsWith(QLatin1Char('@')) && vellomar::IsSymbolicAddress(text.toStdString());
    if (vellomar::IsSymbolicAddress(text.toStdString())) {
        // A linker symbol of each file, which is opened again to read them:
        // one field is searched in every file, so each must give the held
        // file's address; or an address from each file's data end.
        std::vector<std::string> paths{target_.Path};
        // The held file goes first, so its address is the one the others are measured against.
        paths.insert(paths.end(), added_.begin(), added_.end());
        std::optional<std::uint64_t> held;
        for (const std::string& path : paths) {
            std::variant<std::uint64_t, std::string> resolved = std::string();
            // A file that fails to open and a symbol that fails to resolve both end as text in
            // `resolved`, and are reported in one place below.
            try {
                const vellomar::OpenedInput opened = vellomar::OpenInput(path, target_.Input);
                resolved = vellomar::ResolveAddressField(text.toStdString(), "Stored at", *opened.Source);
            } catch (const std::exception& e) {
                resolved = std::string(e.what());
            }
            if (const auto* message = std::get_if<std::string>(&resolved)) {
                StatusLabel->setText(QString::fromLocal8Bit(*message));
                return std::nullopt;
            }
            // The first pass is the held file's. Later files must agree with it, unless the
            // address counts from the end: builds ending at 0x2000 and 0x2400 then rightly give
            // different ones, but each must still resolve.
            if (!held) {
                held = std::get<std::uint64_t>(resolved);
            } else if (!fromEnd && std::get<std::uint64_t>(resolved) != *held) {
                StatusLabel->setText(
                    QStringLiteral("%1: its symbols give another address than those of %2; the search reads one "
                                   "field in every file.")
                        .arg(QString::fromLocal8Bit(vellomar::MessageName(path)),
                             QString::fromLocal8Bit(vellomar::MessageName(target_.Path))));
                return std::nullopt;
            }
        }
        // At least the held file was read, so `held` has a value here.
        text = Hex8(*held);
    }
    // A field that no file can hold is an input error, said in a box as
    // the window's other field errors are; one outside this file's data is
    // said in the status line.
    const vellomar::FieldValue typed = vellomar::ParseHexField(text.toStdString());
    // Text that is no number skips this check and gets its message from ReadFieldAddress.
    if (const auto* address = std::get_if<std::uint64_t>(&typed)) {
        try {
            vellomar::CheckIdentifyField({*address, size, std::nullopt});
        } catch (const vellomar::IdentifyFieldError& error) {
            ShowMessage(this, QString::fromLatin1(vellomar::kInputErrorText),
                        QStringLiteral("Stored at: ") + ErrorReportText(QString::fromStdString(error.what())));
            AddressEdit->setFocus();
            return std::nullopt;
        }
    }
    const auto read = ReadFieldAddress(text, size, target_.Lowest, target_.End);
    if (const auto* message = std::get_if<QString>(&read)) {
        StatusLabel->setText(*message);
        return std::nullopt;
    }
    vellomar::IdentifyRequest request;
    request.Address = std::get<std::uint64_t>(read);
    request.Size = size;
    // The distance from the data's end: 0x1FFC in data ending at 0x2000 gives 4. It is set only
    // for an address written that way, so a plain one stays fixed for every file.
    if (fromEnd) request.BeforeEnd = target_.End - request.Address;
    return request;
}

// Starts one search at a time. A field that cannot be read returns before anything changes, so the
// earlier results stay in the list.
void IdentifyDialog::Search() {
    if (searching_) return;
    const std::optional<vellomar::IdentifyRequest> request = ReadField();
    if (!request) return;
    vellomar::IdentifyJob job;
    job.Paths.push_back(target_.Path);
    job.Paths.insert(job.Paths.end(), added_.begin(), added_.end());
    job.Asked.Input = target_.Input;
    job.Request = *request;
    job.Open = OpenFile;

    searching_ = true;
    // Copied along with the file count before the job is moved into the worker; afterwards `job`
    // no longer holds them.
    searched_ = job.Request;
    searchedFiles_ = job.Paths.size();
    // Cleared together with the list, whose rows are indexes into it.
    matches_.clear();
    List->clear();
    StatusLabel->setText(QStringLiteral("Searching\u2026"));
    UpdateInputs();
    UpdateOk();
    // The callback only emits. The queued signal carries its own copy of the outcome, which
    // therefore outlasts the worker's thread.
    worker_.Start(std::move(job), [this](vellomar::IdentifySearchOutcome outcome) { emit WorkerDone(outcome); });
}

void IdentifyDialog::Collect(const vellomar::IdentifySearchOutcome& outcome) {
    worker_.Join(); // its last act was to send this
    // Cleared before UpdateInputs and UpdateOk, which would otherwise leave everything disabled.
    searching_ = false;
    UpdateInputs();
    // The worker's exception travels as a pointer and is rethrown here to get at its message.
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
        const vellomar::IdentifyFindings& findings = *outcome.Findings;
        const vellomar::IdentifyOutcome& found = findings.Outcome;
        // Kept in the order the rows are added, so that a row's stored index finds its match.
        matches_ = found.Matches;
        const bool image = vellomar::IsImageInput(target_.Input);
        for (std::size_t row = 0; row < matches_.size(); ++row) {
            const QString text = DescribeMatch(matches_[row], searched_.Size, image);
            auto* item = new QListWidgetItem(text, List);
            item->setToolTip(text + QLatin1Char('\n') + MatchOdds(found, matches_[row], searchedFiles_));
            item->setData(kMatchRole, static_cast<qulonglong>(row));
            // The match stays readable in the list but cannot be chosen.
            if (!WindowCanApply(matches_[row])) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
        // The counts the command line gives for the same search: of the
        // combinations whose value has the simplest match's width.
        const qulonglong tried = found.Tried;
        if (matches_.empty()) {
            QString status = QStringLiteral("No match among %1 combinations").arg(tried);
            // The call both adds the candidate rows and counts them. It is made only when there
            // are no matches, so candidates never share the list with rows that index matches_.
            if (const std::size_t candidates = ListCandidates(findings, image)) {
                std::size_t needed = findings.FilesRulingOutModels;
                // The largest need wins, so that the number given suffices for every candidate:
                // with models needing 2 files and ranges needing 2 and 3, the message says 3.
                for (const vellomar::IdentifyMatch& range : findings.ChanceRanges)
                    needed = std::max(needed, vellomar::FilesRulingOutChance(found, range, searchedFiles_));
                status += QStringLiteral("; %1 %2 the stored value as chance would: %3 files of the same layout "
                                         "rule chance out")
                              .arg(static_cast<qulonglong>(candidates))
                              .arg(candidates == 1 ? QStringLiteral("candidate gives")
                                                   : QStringLiteral("candidates give"))
                              .arg(static_cast<qulonglong>(needed));
            }
            status += QLatin1Char('.');
            if (findings.WideSearchUnavailable)
                status += QStringLiteral(" This build has no search for CRCs of other widths outside the catalogue.");
            StatusLabel->setText(status);
        } else if (matches_.size() == 1) {
            // The status gives the odds of the first match alone; every row has its own in its
            // tooltip.
            StatusLabel->setText(QStringLiteral("1 match gives the stored value: %1.")
                                     .arg(MatchOdds(found, matches_[0], searchedFiles_)));
        } else {
            StatusLabel->setText(QStringLiteral("%1 matches give the stored value, the simplest first: %2.")
                                     .arg(matches_.size())
                                     .arg(MatchOdds(found, matches_[0], searchedFiles_)));
        }
        // The simplest match the window can give is chosen to start with.
        for (int row = 0; row < List->count(); ++row)
            if (List->item(row)->flags() & Qt::ItemIsEnabled) {
                // Selects the row and stops at the first enabled one. Candidates are all disabled,
                // so a list of them starts with nothing chosen.
                List->setCurrentRow(row);
                break;
            }
    }
    // Called even if no row was selected, when no selection signal would do it.
    UpdateOk();
    // Sent after a failed search too, once the status and buttons are final.
    emit ResultsShown();
}

std::size_t IdentifyDialog::ListCandidates(const vellomar::IdentifyFindings& found, bool image) {
    // As the command line names them: the ranges chance gives, then the
    // models fitted in too few files; none can be chosen.
    std::size_t listed = 0;
    for (const auto* group : {&found.ChanceRanges, &found.ChanceModels})
        for (const vellomar::IdentifyMatch& candidate : *group) {
            const double chance = vellomar::ChanceMatches(found.Outcome, candidate, searchedFiles_);
            const std::size_t needed = vellomar::FilesRulingOutChance(found.Outcome, candidate, searchedFiles_);
            // The chance is shown to two significant digits, so 0.01234 reads 0.012.
            const QString text = DescribeMatch(candidate, searched_.Size, image) +
                                 QStringLiteral(" \u2014 candidate, about %1 by chance: %2 files rule it out")
                                     .arg(QString::number(chance, 'g', 2))
                                     .arg(static_cast<qulonglong>(needed));
            auto* item = new QListWidgetItem(text, List);
            item->setToolTip(text + QLatin1Char('\n') + MatchOdds(found.Outcome, candidate, searchedFiles_));
            // These rows get no index, as they are not in matches_; being disabled keeps them from
            // ever reaching accept.
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            ++listed;
        }
    return listed;
}

// Tests the same three things as accept: no search running, a row selected, and that row enabled.
void IdentifyDialog::UpdateOk() {
    const QList<QListWidgetItem*> selected = List->selectedItems();
    Buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!searching_ && !selected.isEmpty() && (selected.first()->flags() & Qt::ItemIsEnabled));
}

// Meant for after accept, which sets chosen_. searched_ is the request of the search the match
// came from, so later edits of the address or size do not alter the recipe.
vellomar::Recipe IdentifyDialog::ChosenRecipe() const {
    vellomar::Recipe asked;
    asked.Input = target_.Input;
    // The window's fields take the held file's own addresses, not those
    // counted from the end that hold for every build.
    vellomar::IdentifyMatch held = chosen_;
    // Cleared in the copy only; chosen_ keeps the match as found.
    held.DataEnd.reset();
    return vellomar::MatchToRecipe(held, searched_, asked);
}

// Repeats OK's condition because a double-click comes here without the button.
void IdentifyDialog::accept() {
    const QList<QListWidgetItem*> selected = List->selectedItems();
    if (searching_ || selected.isEmpty() || !(selected.first()->flags() & Qt::ItemIsEnabled)) return;
    // Only rows made from matches_ are enabled, and the two are cleared together, so the index is
    // in range.
    chosen_ = matches_[selected.first()->data(kMatchRole).toULongLong()];
    QDialog::accept();
}

// Does not wait for the thread, so the dialog closes at once; the destructor joins it.
void IdentifyDialog::reject() {
    // The outcome, should it still come, is never shown: the dialog goes.
    worker_.Stop();
    QDialog::reject();
}
