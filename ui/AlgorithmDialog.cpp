/*
 * Lets the user pick a checksum algorithm from a filtered list or by typing a CRC model line. The
 * constructor fills the list from the catalogue and wires the fields to UpdateOk, which enables OK
 * just while accept would have something to act on. Both read the list through SelectedItem, so a
 * hidden row counts as no choice. accept tries the model line first and the list second, and
 * chosen_ changes only once one of them is taken, so a cancelled dialog still gives the algorithm
 * it was made with.
 */
#include "AlgorithmDialog.h"

#include "DialogParts.h"
#include "vellomar/CrcModel.h"
#include "MessageBoxes.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <variant>

namespace {

// What the filter searches in an item: its name and the catalogue's
// aliases for it.
constexpr int kSearchedRole = Qt::UserRole;

struct Entry {
    QString Name;
    QString ToolTip;
    QStringList Aliases;
};

// Every algorithm known by name but the additive sum, which the window's
// menu offers on its own.
QList<Entry> Entries() {
    QList<Entry> entries;
    for (const vellomar::AlgorithmEntry& known : vellomar::NamedAlgorithms()) {
        if (vellomar::IsAdditive(known.Algo)) continue;
        Entry entry{QString::fromStdString(known.Name), QString::fromStdString(known.Description), {}};
        for (const std::string& alias : known.Aliases) entry.Aliases << QString::fromStdString(alias);
        // Without aliases the tooltip stays the bare description; with aliases A and B it gains a
        // second line, "Also called A, B".
        if (!entry.Aliases.isEmpty())
            entry.ToolTip += QStringLiteral("\nAlso called ") + entry.Aliases.join(QStringLiteral(", "));
        entries << entry;
    }
    return entries;
}

} // namespace

AlgorithmDialog::AlgorithmDialog(const vellomar::Algorithm& current, QWidget* parent)
    : QDialog(parent), chosen_(current) {
    setObjectName(QStringLiteral("AlgorithmDialog"));
    setWindowTitle(QStringLiteral("Algorithm"));

    FilterEdit = new QLineEdit(this);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    FilterEdit->setPlaceholderText(QStringLiteral("Filter"));
    FilterEdit->setClearButtonEnabled(true);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const Entry& entry : Entries()) {
        // Made with List as its parent, the item is appended to it and owned by it.
        auto* item = new QListWidgetItem(entry.Name, List);
        item->setToolTip(entry.ToolTip);
        item->setData(kSearchedRole, QStringList(entry.Name) + entry.Aliases);
        // Making the item current also selects it in a single-selection list. The selection signal
        // is connected further down, so UpdateOk does not run here, before Buttons exists.
        if (vellomar::FindAlgorithm(entry.Name.toStdString()) == current) List->setCurrentItem(item);
    }

    auto* modelHint = new QLabel(QStringLiteral("Or any CRC, as a model line in the catalogue's form; "
                                                "it is taken over the list when given."),
                                 this);
    modelHint->setWordWrap(true);
    ModelEdit = new QLineEdit(this);
    ModelEdit->setObjectName(QStringLiteral("ModelEdit"));
    ModelEdit->setPlaceholderText(QStringLiteral("width=16 poly=0x1021 init=0xffff refin=false refout=false "
                                                 "xorout=0x0000 check=0x29b1"));
    ModelEdit->setAcceptDrops(false);
    // The selection test has to come after the list is filled. A model line written beside a
    // selected item would win over it in accept, and picking another item would then change
    // nothing.
    if (const vellomar::CrcModel* model = vellomar::ModelOf(current); model && List->selectedItems().isEmpty())
        ModelEdit->setText(QString::fromStdString(vellomar::ModelLine(*model)));
    ErrorLabel = HiddenErrorLabel(this);
    Buttons = OkCancelButtons(this);

    connect(FilterEdit, &QLineEdit::textChanged, this, &AlgorithmDialog::Filter);
    connect(List, &QListWidget::itemSelectionChanged, this, &AlgorithmDialog::UpdateOk);
    // The refusal shown belongs to the line as it was, so the first edit takes it away.
    connect(ModelEdit, &QLineEdit::textChanged, this, [this] {
        ErrorLabel->hide();
        UpdateOk();
    });
    // A double-click chooses that item, whatever the model field holds.
    connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        List->setCurrentItem(item);
        ModelEdit->clear();
        accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FilterEdit);
    layout->addWidget(List);
    layout->addWidget(modelHint);
    auto* model = new QFormLayout;
    model->addRow(QStringLiteral("Custom model:"), ModelEdit);
    layout->addLayout(model);
    layout->addWidget(ErrorLabel);
    layout->addWidget(Buttons);
    resize(520, 440);
    if (QListWidgetItem* selected = SelectedItem()) List->scrollToItem(selected, QAbstractItemView::PositionAtCenter);
    // The fields were filled before their signals were connected, so the first state of OK is set
    // by hand.
    UpdateOk();
    FilterEdit->setFocus();
}

// An empty text is contained in every name, so clearing the filter shows all rows again; a
// selection dropped while narrowing does not come back.
void AlgorithmDialog::Filter(const QString& text) {
    for (int row = 0; row < List->count(); ++row) {
        QListWidgetItem* item = List->item(row);
        const QStringList searched = item->data(kSearchedRole).toStringList();
        const bool shown = std::any_of(searched.begin(), searched.end(), [&text](const QString& name) {
            return name.contains(text, Qt::CaseInsensitive);
        });
        item->setHidden(!shown);
        if (!shown && item->isSelected()) item->setSelected(false);
    }
    if (QListWidgetItem* selected = SelectedItem()) List->scrollToItem(selected);
    UpdateOk();
}

QListWidgetItem* AlgorithmDialog::SelectedItem() const {
    const QList<QListWidgetItem*> selected = List->selectedItems();
    return !selected.isEmpty() && !selected.first()->isHidden() ? selected.first() : nullptr;
}

// Trims the model text as accept does, so a field of blanks counts as empty. The line is not
// parsed here: a malformed one enables OK and is refused on accept.
void AlgorithmDialog::UpdateOk() {
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!ModelEdit->text().trimmed().isEmpty() || SelectedItem());
}

void AlgorithmDialog::accept() {
    const QString line = ModelEdit->text().trimmed();
    if (!line.isEmpty()) {
        auto parsed = vellomar::ParseCrcModel(line.toStdString());
        if (const auto* refused = std::get_if<vellomar::CrcModelError>(&parsed)) {
            ErrorLabel->setText(QStringLiteral("Custom model: %1")
                                    .arg(ErrorReportText(QString::fromStdString(refused->Message))));
            ErrorLabel->show();
            return;
        }
        chosen_ = vellomar::AlgorithmFromModel(std::get<vellomar::CrcModel>(std::move(parsed)));
    } else if (const QListWidgetItem* item = SelectedItem()) {
        // The item's text is the catalogue name unaltered, which is what lets the lookup's result
        // be dereferenced untested; decorating the text shown would break this.
        chosen_ = *vellomar::FindAlgorithm(item->text().toStdString());
    } else {
        return; // nothing chosen; OK is disabled then
    }
    QDialog::accept();
}
