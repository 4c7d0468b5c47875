// Options > Algorithm > Other...: the dialog's list, its filter, the model
// line and its refusals; the window taking what the dialog chose (or, after
// Cancel, keeping what it had); and every catalogue CRC, chosen there, giving
// its check value over "123456789".

#include "UiTestSupport.h"

#include "vellomar/Algorithm.h"
#include "AlgorithmDialog.h"
#include "vellomar/CrcModel.h"
#include "vellomar/FormatHex.h"
#include "TempDir.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>

#include <variant>

using namespace vellomar;
using namespace vellomar::testing;

namespace {

AlgorithmDialog* ShownAlgorithmDialog() {
    auto* dialog = qobject_cast<AlgorithmDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The names the list shows, in its order.
QStringList ShownNames(const AlgorithmDialog& dialog) {
    QStringList names;
    for (int row = 0; row < dialog.List->count(); ++row)
        if (!dialog.List->item(row)->isHidden()) names << dialog.List->item(row)->text();
    return names;
}

QStringList SelectedNames(const AlgorithmDialog& dialog) {
    QStringList names;
    for (const QListWidgetItem* item : dialog.List->selectedItems()) names << item->text();
    return names;
}

QPushButton* Ok(const AlgorithmDialog& dialog) { return dialog.Buttons->button(QDialogButtonBox::Ok); }

// Selects the list's item of this name, as a click on it does.
void Select(AlgorithmDialog& dialog, const QString& name) {
    const QList<QListWidgetItem*> found = dialog.List->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    dialog.List->setCurrentItem(found.first());
}

// Opens Options > Algorithm > Other... and runs `act` on the dialog once it
// shows; a dialog that `act` leaves open is cancelled. Returns whether the
// dialog was shown at all.
bool VisitAlgorithmDialog(TForm1& form, const std::function<void(AlgorithmDialog&)>& act) {
    bool shown = false;
    WhenReady(
        &form, [] { return ShownAlgorithmDialog() != nullptr; },
        [&shown, act] {
            shown = true;
            AlgorithmDialog* dialog = ShownAlgorithmDialog();
            act(*dialog);
            if (dialog->isVisible()) dialog->Buttons->button(QDialogButtonBox::Cancel)->click();
        });
    form.ChooseAlgorithmAction->trigger();
    return shown;
}

// A catalogue model as a model line without its name: a CRC the catalogue
// does not list by that line, with its check and residue.
CrcModel Unnamed(const char* name) {
    CrcModel model = *FindCrcModel(name);
    model.Name.clear();
    return model;
}

QString LineOf(const CrcModel& model) { return QString::fromStdString(ModelLine(model)); }

// The menu's own entry for the algorithm of this name.
QAction* MenuEntry(const TForm1& form, const char* name) {
    for (QAction* action : form.AlgorithmActions)
        if (action->data().toString() == QLatin1String(name)) return action;
    return nullptr;
}

QAction* CheckedAlgorithmAction(const TForm1& form) {
    for (QAction* action : form.AlgorithmActions)
        if (action->isChecked()) return action;
    return form.OtherAlgorithmAction->isChecked() ? form.OtherAlgorithmAction : nullptr;
}

} // namespace

class AlgorithmDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filterNarrowsTheList_data();
    void filterNarrowsTheList();
    void opensOnTheCurrentAlgorithm();
    void modelLineBecomesTheAlgorithm_data();
    void modelLineBecomesTheAlgorithm();
    void refusedModelKeepsTheDialogOpen();
    void doubleClickChoosesTheItem();
    void cancelKeepsThePreviousChoice();
    void everyCatalogueCrcGivesItsCheckValue();

private:
    TempDir dir_;
    std::unique_ptr<TForm1> form_;
    ScriptedChooser chooser_;
};

void AlgorithmDialogTest::init() {
    form_ = ShownForm();
    chooser_ = {};
    form_->OpenDialog1 = chooser_.Chooser();
    form_->OpenImageDialog1 = chooser_.Chooser();
}

void AlgorithmDialogTest::cleanup() { form_.reset(); }

void AlgorithmDialogTest::filterNarrowsTheList_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");

    QStringList every;
    for (const CrcModel& model : CrcCatalogue()) every << QString::fromStdString(model.Name);
    every << "fletcher-16" << "fletcher-32" << "adler-32" << "internet-16";
    QTest::newRow("nothing typed: the whole catalogue, then the others") << "" << every;
    QTest::newRow("any case") << "modbus" << QStringList{"CRC-16/MODBUS"};
    QTest::newRow("inside a name") << "LER-3" << QStringList{"adler-32"};
    QTest::newRow("an alias finds its model") << "crc-32c" << QStringList{"CRC-32/ISCSI"};
    QTest::newRow("an alias finds its family") << "RFC10" << QStringList{"internet-16"};
    QTest::newRow("no match") << "crc-99" << QStringList{};
}

// The filter keeps the items whose name or alias holds it; an item it hides
// is no longer chosen, and OK is disabled with nothing chosen.
void AlgorithmDialogTest::filterNarrowsTheList() {
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);

    AlgorithmDialog dialog(*FindAlgorithm("fletcher-16"), form_.get());
    QVERIFY(Ok(dialog)->isEnabled());
    QTest::keyClicks(dialog.FilterEdit, filter);
    QCOMPARE(ShownNames(dialog), shown);
    QCOMPARE(Ok(dialog)->isEnabled(), shown.contains(QStringLiteral("fletcher-16")));
}

// The current algorithm is selected when the list has it; a model typed
// before is in the model field; the sum, not in the list, leaves both empty.
void AlgorithmDialogTest::opensOnTheCurrentAlgorithm() {
    struct Case {
        Algorithm Current;
        QStringList Selected;
        QString Model;
    };
    const CrcModel unnamed = Unnamed("CRC-16/IBM-3740");
    const Case cases[] = {
        {*FindAlgorithm("CRC-32"), {"CRC-32/ISO-HDLC"}, {}},
        {*FindAlgorithm("adler-32"), {"adler-32"}, {}},
        {AlgorithmFromModel(unnamed), {}, LineOf(unnamed)},
        {Algorithm{}, {}, {}},
    };
    for (const Case& c : cases) {
        AlgorithmDialog dialog(c.Current, form_.get());
        const QString name = QString::fromStdString(AlgorithmName(c.Current));
        QVERIFY2(SelectedNames(dialog) == c.Selected, qPrintable(name));
        QCOMPARE(dialog.ModelEdit->text(), c.Model);
        QCOMPARE(Ok(dialog)->isEnabled(), !c.Selected.isEmpty() || !c.Model.isEmpty());
        QCOMPARE(dialog.Chosen(), c.Current);
    }
}

void AlgorithmDialogTest::modelLineBecomesTheAlgorithm_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("other"); // shown by Other rather than a menu entry

    QTest::newRow("a model with no name, at length") << LineOf(Unnamed("CRC-64/XZ")) << true;
    QTest::newRow("the least a model line says") << "width=12 poly=0x80f" << true;
    QTest::newRow("a common model, in full: its own menu entry")
        << LineOf(*FindCrcModel("CRC-16/MODBUS")) << false;
}

// A model line typed in the dialog is taken over the list's selection and
// becomes the window's algorithm: the status line names it, and Add AS and
// Result are disabled as for any algorithm but the sum. One of the menu's
// own algorithms checks its entry there instead.
void AlgorithmDialogTest::modelLineBecomesTheAlgorithm() {
    QFETCH(QString, line);
    QFETCH(bool, other);

    const auto parsed = ParseCrcModel(line.toStdString());
    QVERIFY(std::holds_alternative<CrcModel>(parsed));
    const Algorithm expected = AlgorithmFromModel(std::get<CrcModel>(parsed));
    const QSize start = form_->size(); // with no status line

    QVERIFY(VisitAlgorithmDialog(*form_, [&line](AlgorithmDialog& dialog) {
        Select(dialog, QStringLiteral("adler-32"));
        QTest::keyClicks(dialog.ModelEdit, line);
        Ok(dialog)->click();
        QVERIFY(!dialog.isVisible());
    }));
    QCOMPARE(form_->Settings().Algo, expected);
    QVERIFY(!form_->GroupBox3->isEnabled());
    QVERIFY(!form_->ResultMenu->isEnabled());

    // The status line names it, and goes on to the other options; a name
    // wider than the window (a long model line) is cut short there and
    // whole in the tooltip.
    form_->BigEndianAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(form_->height() > start.height(), kPatience);
    const QString whole = QString::fromStdString(AlgorithmName(expected)) + QString::fromUtf8(" \u00B7 Big-endian");
    const QString status = form_->StatusLine->text();
    QCOMPARE(form_->StatusLine->toolTip().isEmpty() ? status : form_->StatusLine->toolTip(), whole);
    QVERIFY2(status.endsWith(QString::fromUtf8(" \u00B7 Big-endian")), qPrintable(status));
    QVERIFY2(form_->StatusLine->fontMetrics().horizontalAdvance(status) <=
                 form_->StatusLine->contentsRect().width() - form_->StatusLine->indent(),
             qPrintable(status));
    QCOMPARE(form_->width(), start.width());
    form_->LittleEndianAction->trigger();

    QCOMPARE(form_->OtherAlgorithmAction->isVisible(), other);
    QAction* checked = CheckedAlgorithmAction(*form_);
    QVERIFY(checked);
    if (other)
        QVERIFY2(checked == form_->OtherAlgorithmAction && checked->text().startsWith(QStringLiteral("Other: ")),
                 qPrintable(checked->text()));
    else
        QCOMPARE(checked, MenuEntry(*form_, "CRC-16/MODBUS"));

    // The sum from the menu again: Add AS and Result apply once more.
    form_->AlgorithmActions.front()->trigger();
    QCOMPARE(form_->Settings().Algo, Algorithm{});
    QVERIFY(form_->GroupBox3->isEnabled());
    QVERIFY(!form_->statusBar()->isVisible());
}

// A model line the engine refuses keeps the dialog open with the engine's
// reason, which for a wrong check names the value the model gives; the
// window's algorithm stays as it was until a right line is accepted.
void AlgorithmDialogTest::refusedModelKeepsTheDialogOpen() {
    CrcModel model = Unnamed("CRC-16/IBM-3740");
    const std::uint64_t check = *model.Check;
    const int digits = ValueDigits(AlgorithmFromModel(model));
    model.Check = check ^ 1;
    const QString wrong = LineOf(model);
    model.Check = check;
    const QString right = LineOf(model);
    const QStringList refused{wrong, QStringLiteral("width=16"), QStringLiteral("poly=0x1021 width=99")};

    QStringList errors;
    QVERIFY(VisitAlgorithmDialog(*form_, [&](AlgorithmDialog& dialog) {
        for (const QString& line : refused) {
            dialog.ModelEdit->setText(line);
            Ok(dialog)->click();
            if (!dialog.isVisible() || !dialog.ErrorLabel->isVisible()) return;
            errors << dialog.ErrorLabel->text();
        }
        QCOMPARE(dialog.Chosen(), Algorithm{});
        dialog.ModelEdit->setText(right);
        QVERIFY(!dialog.ErrorLabel->isVisible());
        Ok(dialog)->click();
        QVERIFY(!dialog.isVisible());
    }));
    QCOMPARE(errors.size(), refused.size());
    for (qsizetype i = 0; i < refused.size(); ++i) {
        const auto reason = std::get<CrcModelError>(ParseCrcModel(refused[i].toStdString())).Message;
        QVERIFY2(errors[i].contains(QString::fromStdString(reason)), qPrintable(errors[i]));
    }
    const QString computed = QStringLiteral("0x") + QString::number(check, 16).rightJustified(digits, QLatin1Char('0'));
    QVERIFY2(errors[0].contains(computed), qPrintable(errors[0]));
    QCOMPARE(form_->Settings().Algo, (AlgorithmFromModel(model)));
}

// A double-click on an item chooses it at once, even over a model line.
void AlgorithmDialogTest::doubleClickChoosesTheItem() {
    QVERIFY(VisitAlgorithmDialog(*form_, [](AlgorithmDialog& dialog) {
        dialog.ModelEdit->setText(QStringLiteral("width=12 poly=0x80f"));
        QTest::keyClicks(dialog.FilterEdit, QStringLiteral("64/x"));
        QCOMPARE(ShownNames(dialog), QStringList{"CRC-64/XZ"});
        QListWidgetItem* item = dialog.List->findItems(QStringLiteral("CRC-64/XZ"), Qt::MatchExactly).first();
        const QPoint at = dialog.List->visualItemRect(item).center();
        // A click, then the second click as Qt delivers it: a press and
        // the double-click itself.
        QTest::mouseClick(dialog.List->viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(dialog.List->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dialog.List->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(dialog.List->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!dialog.isVisible());
    }));
    QCOMPARE(form_->Settings().Algo, *FindAlgorithm("CRC-64/XZ"));
    QCOMPARE(form_->OtherAlgorithmAction->text(), QStringLiteral("Other: CRC-64/XZ"));
    QVERIFY(form_->OtherAlgorithmAction->isChecked());
    QCOMPARE(form_->StatusLine->text(), QStringLiteral("CRC-64/XZ"));
}

// Cancel, with something else chosen in the dialog, changes nothing: the
// algorithm, the checked entry, Other's name.
void AlgorithmDialogTest::cancelKeepsThePreviousChoice() {
    QAction* modbus = MenuEntry(*form_, "CRC-16/MODBUS");
    QVERIFY(modbus);
    modbus->trigger();
    const auto cancel = [](const QString& item, const QString& line) {
        return [item, line](AlgorithmDialog& dialog) {
            if (!item.isEmpty()) Select(dialog, item);
            dialog.ModelEdit->setText(line);
            dialog.Buttons->button(QDialogButtonBox::Cancel)->click();
        };
    };
    QVERIFY(VisitAlgorithmDialog(*form_, cancel(QStringLiteral("CRC-8/SMBUS"), QString())));
    QCOMPARE(form_->Settings().Algo, *FindAlgorithm("CRC-16/MODBUS"));
    QCOMPARE(CheckedAlgorithmAction(*form_), modbus);
    QVERIFY(!form_->OtherAlgorithmAction->isVisible());

    QVERIFY(VisitAlgorithmDialog(*form_, [](AlgorithmDialog& dialog) {
        Select(dialog, QStringLiteral("CRC-5/USB"));
        Ok(dialog)->click();
    }));
    QVERIFY(VisitAlgorithmDialog(*form_, cancel(QString(), QStringLiteral("width=12 poly=0x80f"))));
    QCOMPARE(form_->Settings().Algo, *FindAlgorithm("CRC-5/USB"));
    QCOMPARE(CheckedAlgorithmAction(*form_), form_->OtherAlgorithmAction);
    QCOMPARE(form_->OtherAlgorithmAction->text(), QStringLiteral("Other: CRC-5/USB"));

    // Other keeps its algorithm while another entry is checked.
    modbus->trigger();
    form_->OtherAlgorithmAction->trigger();
    QCOMPARE(form_->Settings().Algo, *FindAlgorithm("CRC-5/USB"));
    QCOMPARE(form_->StatusLine->text(), QStringLiteral("CRC-5/USB"));
}

// Each catalogue CRC, chosen in the dialog of one window, gives its check
// value, with its own number of digits, as the second result line over a
// file of "123456789" read a byte at a time.
void AlgorithmDialogTest::everyCatalogueCrcGivesItsCheckValue() {
    chooser_.Answers << QString::fromStdString(dir_.WriteText("check.txt", "123456789"));
    form_->OpenFileAction->trigger();
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00000009"));

    QStringList wrong;
    for (const CrcModel& model : CrcCatalogue()) {
        const QString name = QString::fromStdString(model.Name);
        QVERIFY2(model.Check, qPrintable(name));
        QVERIFY(VisitAlgorithmDialog(*form_, [&name](AlgorithmDialog& dialog) {
            Select(dialog, name);
            Ok(dialog)->click();
        }));
        QCOMPARE(form_->StatusLine->text(), name);
        QVERIFY(Calculate(*form_));
        const Algorithm algorithm = AlgorithmFromModel(model);
        const QString expected = QString::fromStdString(FormatHex(*model.Check, ValueDigits(algorithm)));
        const QString second = form_->Memo1->toPlainText().section(QLatin1Char('\n'), 1, 1);
        if (second != expected) wrong << QStringLiteral("%1: %2, not %3").arg(name, second, expected);
    }
    QCOMPARE(wrong, QStringList());
}

QTEST_MAIN(AlgorithmDialogTest)
#include "AlgorithmDialogTest.moc"
