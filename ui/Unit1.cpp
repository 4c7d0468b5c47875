#include "Unit1.h"

#include "vellomar/Algorithm.h"
#include "AlgorithmDialog.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/FormatHex.h"
#include "IdentifyDialog.h"
#include "MessageBoxes.h"
#include "OpenInput.h"
#include "Options.h"
#include "vellomar/RangeEntry.h"
#include "SaveCopyDialog.h"
#include "Symbols.h"
#include "vellomar/StoreValue.h"
#include "TGroupBox.h"
#include "VerifyStored.h"
#include "vellomar/Version.h"
#include "WindowFont.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

TForm1* Form1 = nullptr;

namespace {

const QString kNoFileText = QStringLiteral("Open a file first.");

template <class Control>
Control* Place(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height) {
    auto* control = new Control(text, parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* button = Place<QPushButton>(parent, name, text, left, top, 81, 33);
    // A push button clicks on Enter while it has the focus, as it does on
    // Space; Qt does that only for auto-default buttons. Outside a dialog
    // this makes no button the window's default.
    button->setAutoDefault(true);
    return button;
}

QLineEdit* PlaceEdit(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* edit = Place<QLineEdit>(parent, name, text, left, top, 73, 21);
    // Dropped files go to the window (Open File); edit boxes take no drops.
    edit->setAcceptDrops(false);
    return edit;
}

// In a radio group only the checked button is a tab stop; the arrow keys
// still move among all of them, checking as they go.
void TabStopWhileChecked(QRadioButton* button) {
    const auto update = [button](bool checked) { button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); };
    update(button->isChecked());
    QObject::connect(button, &QAbstractButton::toggled, button, update);
}

// The one local file a drag carries, or an empty string.
QString DraggedLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    return urls.first().toLocalFile();
}

// The part of a path after its last '/': the file's name without its folder.
QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// What the save dialog offers for the copy of `held`: "-patched" added to
// its name, in the folder of the copy saved before, else in its own.
QString SuggestedCopyPath(const QString& held, const QString& previousCopy) {
    const QFileInfo info(held);
    const QString folder = previousCopy.isEmpty() ? info.absolutePath() : QFileInfo(previousCopy).absolutePath();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return folder + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-patched") + suffix;
}

// "3C AB CC 8C": the bytes as they lie in the file.
QString SpacedHex(const std::vector<std::byte>& bytes) {
    QStringList digits;
    for (const std::byte b : bytes)
        digits << QString::fromStdString(vellomar::FormatHex(std::to_integer<unsigned>(b), 2));
    return digits.join(QLatin1Char(' '));
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Checksum"));

    // The designed client area: every control keeps its designed place in it.
    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setFixedSize(576, 285);
    setCentralWidget(ClientArea);

    // Created in tab order, which is also Qt's focus chain.
    Button1 = PlaceButton(ClientArea, "Button1", QStringLiteral("Open File"), 8, 16);
    Button2 = PlaceButton(ClientArea, "Button2", QStringLiteral("Calculate"), 8, 64);

    GroupBox1 = Place<TGroupBox>(ClientArea, "GroupBox1", QStringLiteral("Range"), 128, 8, 217, 121);
    Label1 = Place<QLabel>(GroupBox1, "Label1", QStringLiteral("Start From"), 15, 17, 51, 13);
    Edit1 = PlaceEdit(GroupBox1, "Edit1", QStringLiteral("0"), 96, 14);
    RadioButton1 = Place<QRadioButton>(GroupBox1, "RadioButton1", QStringLiteral("By Length"), 16, 41, 89, 33);
    RadioButton2 = Place<QRadioButton>(GroupBox1, "RadioButton2", QStringLiteral("To"), 16, 80, 65, 25);
    Edit2 = PlaceEdit(GroupBox1, "Edit2", QStringLiteral("1"), 96, 68);
    Label2 = Place<QLabel>(GroupBox1, "Label2", QStringLiteral("Bytes"), 175, 71, 27, 13);

    GroupBox2 = Place<TGroupBox>(ClientArea, "GroupBox2", QStringLiteral("Read AS"), 351, 8, 105, 121);
    RadioButton3 = Place<QRadioButton>(GroupBox2, "RadioButton3", QStringLiteral("1 Byte"), 16, 24, 65, 25);
    RadioButton4 = Place<QRadioButton>(GroupBox2, "RadioButton4", QStringLiteral("2 Bytes"), 16, 55, 65, 25);
    RadioButton5 = Place<QRadioButton>(GroupBox2, "RadioButton5", QStringLiteral("4 Bytes"), 16, 86, 57, 25);

    GroupBox3 = Place<TGroupBox>(ClientArea, "GroupBox3", QStringLiteral("Add AS"), 462, 8, 106, 121);
    RadioButton6 = Place<QRadioButton>(GroupBox3, "RadioButton6", QStringLiteral("1 Byte"), 16, 24, 81, 25);
    RadioButton7 = Place<QRadioButton>(GroupBox3, "RadioButton7", QStringLiteral("2 Bytes"), 16, 55, 81, 25);
    RadioButton8 = Place<QRadioButton>(GroupBox3, "RadioButton8", QStringLiteral("4 Bytes"), 16, 86, 81, 25);

    Memo1 = new QPlainTextEdit(QStringLiteral("Result"), ClientArea);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(128, 135, 440, 138);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    Memo1->setAcceptDrops(false);

    RadioButton1->setChecked(true);
    RadioButton3->setChecked(true);
    RadioButton6->setChecked(true);
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5, RadioButton6,
                                RadioButton7, RadioButton8})
        TabStopWhileChecked(radio);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit1);
    setTabOrder(Edit1, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, Edit2);
    setTabOrder(Edit2, RadioButton3);
    setTabOrder(RadioButton3, RadioButton4);
    setTabOrder(RadioButton4, RadioButton5);
    setTabOrder(RadioButton5, RadioButton6);
    setTabOrder(RadioButton6, RadioButton7);
    setTabOrder(RadioButton7, RadioButton8);
    setTabOrder(RadioButton8, Memo1);

    CreateMenus();

    // The status line: only while some option differs from its start value.
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setIndent(6); // in line with the buttons above
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(StatusLine, 1);
    statusBar()->hide();

    // Button-face background behind every control.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    setFont(WindowFont()); // FitCaptions follows through changeEvent
    // The window is exactly as large as the menu bar, the client area and
    // the status line when it shows, and follows the status line.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setAcceptDrops(true);
    Button1->setFocus();

    connect(Button1, &QPushButton::clicked, this, [this] { Command(&TForm1::Button1Click); });
    connect(Button2, &QPushButton::clicked, this, [this] { Command(&TForm1::Button2Click); });
    connect(&pass_, &PassRunner::Finished, this, &TForm1::PassFinished);
    connect(RadioButton2, &QAbstractButton::toggled, this, &TForm1::RangeModeChanged);
    EnableSaveCopy();
}

void TForm1::CreateMenus() {
    const auto command = [this](QMenu* menu, const QString& text, void (TForm1::*slot)()) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, [this, slot] { Command(slot); });
        return action;
    };
    const auto choice = [this](QMenu* menu, QActionGroup* group, const QString& text, bool checked) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        group->addAction(action);
        connect(action, &QAction::toggled, this, &TForm1::ShowOptions);
        return action;
    };

    // The menus have mnemonics (Alt+F ...); the designed controls have none.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    OpenFileAction = command(file, QStringLiteral("Open File..."), &TForm1::Button1Click);
    OpenFileAction->setShortcut(QKeySequence::Open);
    OpenImageAction = command(file, QStringLiteral("Open Firmware Image..."), &TForm1::OpenImageClick);
    SaveCopyAction = command(file, QStringLiteral("Save Copy With Result..."), &TForm1::SaveCopyClick);
    file->addSeparator();
    QuitAction = file->addAction(QStringLiteral("Quit"));
    QuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(QuitAction, &QAction::triggered, this, [this] {
        if (!pass_.Running()) close();
    });

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    CopyResultAction = command(edit, QStringLiteral("Copy Result"), &TForm1::CopyResultClick);
    // Ctrl+C stays the edit boxes' own copy.
    CopyResultAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    QMenu* order = options->addMenu(QStringLiteral("Byte Order"));
    auto* orders = new QActionGroup(this);
    LittleEndianAction = choice(order, orders, QStringLiteral("Little-Endian"), true);
    BigEndianAction = choice(order, orders, QStringLiteral("Big-Endian"), false);
    QMenu* result = options->addMenu(QStringLiteral("Result"));
    auto* forms = new QActionGroup(this);
    SumAction = choice(result, forms, QStringLiteral("Sum"), true);
    TwosComplementAction = choice(result, forms, QStringLiteral("Two's Complement"), false);
    OnesComplementAction = choice(result, forms, QStringLiteral("Ones' Complement"), false);
    ResultMenu = result;
    // The checksums firmware carries most often, the additive sum first;
    // Other... and vellomar-sum --algorithm take every other one.
    QMenu* algorithms = options->addMenu(QStringLiteral("Algorithm"));
    auto* kinds = new QActionGroup(this);
    for (const std::string& name : vellomar::CommonAlgorithms()) {
        const vellomar::Algorithm algorithm = *vellomar::FindAlgorithm(name);
        if (vellomar::IsAdditive(algorithm)) {
            AlgorithmActions << choice(algorithms, kinds, QStringLiteral("Additive Sum"), true);
            algorithms->addSeparator();
            continue;
        }
        QAction* action = choice(algorithms, kinds, QString::fromStdString(vellomar::AlgorithmName(algorithm)), false);
        action->setData(QString::fromStdString(name));
        AlgorithmActions << action;
    }
    algorithms->addSeparator();
    OtherAlgorithmAction = choice(algorithms, kinds, QString(), false);
    OtherAlgorithmAction->setVisible(false);
    ChooseAlgorithmAction = command(algorithms, QStringLiteral("Other..."), &TForm1::ChooseAlgorithmClick);
    options->addSeparator();
    ExcludeRangesAction = command(options, QStringLiteral("Exclude Ranges..."), &TForm1::ExcludeRangesClick);
    PadRangeAction = options->addAction(QStringLiteral("Pad Range with Fill Byte"));
    PadRangeAction->setCheckable(true);
    connect(PadRangeAction, &QAction::toggled, this, &TForm1::ShowOptions);
    // Byte Order chosen again is the stored value's order too, over the
    // order an identify match stored its value in.
    for (QAction* action : {LittleEndianAction, BigEndianAction})
        connect(action, &QAction::triggered, this, [this] { storeOrder_.reset(); });

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    IdentifyAction = command(tools, QStringLiteral("Identify Checksum..."), &TForm1::IdentifyClick);
    VerifyAction = command(tools, QStringLiteral("Verify Stored Value..."), &TForm1::VerifyClick);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    AboutAction = command(help, QStringLiteral("About Vellomar"), &TForm1::AboutClick);
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormDestroy() {
    if (pass_.Running()) return;
    passSource_.reset();
    sourceFile_.reset();
    heldImagePath_.clear();
    EnableSaveCopy();
}

void TForm1::Command(void (TForm1::*command)()) {
    // No command starts while a pass runs, since the pass reads the held
    // file until it ends. Input to the window is blocked meanwhile, but a
    // command can still be reached by other ways: a menu shortcut, or an
    // assistive tool's press action on a button.
    if (pass_.Running()) return;
    RunReportingFailures(this, [this, command] { (this->*command)(); });
}

void TForm1::Button1Click() {
    if (pass_.Running()) return; // as in Command
    const std::optional<QString> chosen = OpenDialog1(this, previousPath_);
    if (!chosen) return;
    OpenFile(*chosen);
}

void TForm1::OpenFile(const QString& path) {
    previousPath_ = path;
    // The engine speaks the system's file-name encoding.
    HoldSourceFile(vellomar::OpenSourceFile(QFile::encodeName(path).toStdString()));
}

void TForm1::OpenAtStart(const QString& path) {
    RunReportingFailures(this, [this, &path] {
        const std::string name = QFile::encodeName(path).toStdString();
        std::unique_ptr<vellomar::SourceFile> file = vellomar::OpenSourceFile(name);
        if (!vellomar::DetectedInput(*file)) {
            previousPath_ = path;
            HoldSourceFile(std::move(file));
            return;
        }
        file.reset();
        previousPath_ = path;
        HoldImage(OpenImage1(name, exclusions_.Fill), path);
    });
}

void TForm1::HoldSourceFile(std::unique_ptr<vellomar::SourceFile> file) {
    if (pass_.Running()) return; // the pass reads the file held now
    // A pseudo-file opens as a stream without a size: the largest length
    // reads it to its end.
    const std::uint64_t size = file->IsStream() ? 0xFFFFFFFF : file->Size();
    sourceFile_ = std::move(file);
    // The fields for this file: an image's addresses are no offsets of a
    // file's bytes, so after one the range starts at the first byte (a
    // start typed for a file is kept for the next); the size in either
    // mode, with To a range to the end. The last file's result goes.
    if (!heldImagePath_.isEmpty()) Edit1->setText(QStringLiteral("0"));
    heldImagePath_.clear();
    setWindowTitle(FileNameOf(QFile::decodeName(QByteArray::fromStdString(sourceFile_->Path()))));
    Edit2->setText(QString::fromStdString(vellomar::FormatHex(size, 8)));
    ClearResult();
    EnableSaveCopy();
}

void TForm1::ClearResult() { Memo1->setPlainText(QStringLiteral("Result")); }

void TForm1::RangeModeChanged(bool to) {
    // The same range in the other mode: a length becomes the last byte and
    // back. Fields that do not read, an empty range and a range that would
    // not fit stay as typed.
    Label2->setText(to ? QStringLiteral("Incl.") : QStringLiteral("Bytes"));
    FitCaptions();
    const vellomar::FieldValue start = vellomar::ParseHexField(Edit1->text().toStdString());
    const vellomar::FieldValue second = vellomar::ParseHexField(Edit2->text().toStdString());
    if (!std::holds_alternative<std::uint64_t>(start) || !std::holds_alternative<std::uint64_t>(second)) return;
    const std::uint64_t first = std::get<std::uint64_t>(start), value = std::get<std::uint64_t>(second);
    std::uint64_t converted = 0;
    if (to) {
        if (value == 0 || value - 1 > UINT64_MAX - first) return;
        converted = first + value - 1;
    } else {
        if (value < first || value - first == UINT64_MAX) return;
        converted = value - first + 1;
    }
    Edit2->setText(QString::fromStdString(vellomar::FormatHex(converted, 8)));
}

void TForm1::OpenImageClick() {
    if (pass_.Running()) return;
    const std::optional<QString> chosen = OpenImageDialog1(this, previousPath_);
    if (!chosen) return;
    previousPath_ = *chosen;
    // Gaps between the records read as the fill byte chosen now.
    HoldImage(OpenImage1(QFile::encodeName(*chosen).toStdString(), exclusions_.Fill), *chosen);
}

void TForm1::HoldImage(FirmwareImage image, const QString& path) {
    sourceFile_ = std::move(image.Source);
    heldImagePath_ = path;
    setWindowTitle(FileNameOf(path));
    const vellomar::ChecksumRange range = image.Range;
    const std::uint64_t second = RadioButton2->isChecked() ? range.Start + range.Length - 1 : range.Length;
    Edit1->setText(QString::fromStdString(vellomar::FormatHex(range.Start, 8)));
    Edit2->setText(QString::fromStdString(vellomar::FormatHex(second, 8)));
    ClearResult();
    EnableSaveCopy();
}

std::optional<vellomar::ChecksumRange> TForm1::FieldRange() {
    const vellomar::RangeMode mode = RadioButton2->isChecked() ? vellomar::RangeMode::To : vellomar::RangeMode::ByLength;
    if (sourceFile_ && (vellomar::IsSymbolicAddress(Edit1->text().toStdString()) ||
                        vellomar::IsSymbolicAddress(Edit2->text().toStdString())))
        return SymbolicFieldRange(mode);
    const vellomar::RangeOutcome outcome =
        vellomar::ResolveRange(Edit1->text().toStdString(), Edit2->text().toStdString(), mode);
    if (std::holds_alternative<vellomar::InputError>(outcome)) {
        // The start field is checked first; the box names the field that
        // broke the rules, under its caption, and the field gets the focus.
        const bool startWrong =
            std::holds_alternative<vellomar::InputError>(vellomar::ParseHexField(Edit1->text().toStdString()));
        const QAbstractButton* mode = RadioButton2->isChecked() ? RadioButton2 : RadioButton1;
        const QString field = startWrong ? Label1->text() : mode->text();
        ShowMessage(this, QString::fromLatin1(vellomar::kInputErrorText),
                    field + QStringLiteral(": ") + QString::fromUtf8(vellomar::kHexFieldRuleText));
        (startWrong ? Edit1 : Edit2)->setFocus();
        return std::nullopt;
    }
    if (std::holds_alternative<vellomar::InvertedRange>(outcome)) {
        ShowMessage(this, QString::fromLatin1(vellomar::kInvertedRangeText));
        return std::nullopt;
    }
    return std::get<vellomar::ChecksumRange>(outcome);
}

// The fields' range where one names a linker symbol of the held file (an
// ELF): each field resolved on its own, a number read as the field rules
// say; By Length takes a number of bytes only.
std::optional<vellomar::ChecksumRange> TForm1::SymbolicFieldRange(vellomar::RangeMode mode) {
    const auto read = [this](QLineEdit* edit, const QString& caption) -> std::optional<std::uint64_t> {
        const QString text = edit->text();
        std::variant<std::uint64_t, std::string> value = std::string();
        if (vellomar::IsSymbolicAddress(text.toStdString())) {
            value = vellomar::ResolveAddressField(text.toStdString(), caption.toStdString(), *sourceFile_);
        } else if (const vellomar::FieldValue number = vellomar::ParseHexField(text.toStdString());
                   std::holds_alternative<std::uint64_t>(number)) {
            value = std::get<std::uint64_t>(number);
        } else {
            ShowMessage(this, QString::fromLatin1(vellomar::kInputErrorText),
                        caption + QStringLiteral(": ") + QString::fromUtf8(vellomar::kHexFieldRuleText));
            edit->setFocus();
            return std::nullopt;
        }
        if (const auto* message = std::get_if<std::string>(&value)) {
            ShowMessage(this, QString::fromLocal8Bit(*message));
            edit->setFocus();
            return std::nullopt;
        }
        return std::get<std::uint64_t>(value);
    };
    if (mode == vellomar::RangeMode::ByLength && vellomar::IsSymbolicAddress(Edit2->text().toStdString())) {
        ShowMessage(this, QStringLiteral("%1 takes a number of bytes; choose %2 for a symbol's address.")
                              .arg(RadioButton1->text(), RadioButton2->text()));
        Edit2->setFocus();
        return std::nullopt;
    }
    const std::optional<std::uint64_t> start = read(Edit1, Label1->text());
    if (!start) return std::nullopt;
    const std::optional<std::uint64_t> second = read(Edit2, (mode == vellomar::RangeMode::To ? RadioButton2 : RadioButton1)->text());
    if (!second) return std::nullopt;
    const auto range = vellomar::RangeFromFields(*start, *second, mode);
    if (std::holds_alternative<vellomar::InvertedRange>(range)) {
        ShowMessage(this, QString::fromLatin1(vellomar::kInvertedRangeText));
        return std::nullopt;
    }
    return std::get<vellomar::ChecksumRange>(range);
}

// The range to run a pass over: the fields' range, once a file is held.
// Either failing is said in a message box, and nothing is returned.
std::optional<vellomar::ChecksumRange> TForm1::PassRange() {
    const std::optional<vellomar::ChecksumRange> range = FieldRange();
    if (range && !sourceFile_) {
        ShowMessage(this, kNoFileText);
        return std::nullopt;
    }
    return range;
}

std::optional<vellomar::Recipe> TForm1::PassRecipe() {
    const std::optional<vellomar::ChecksumRange> range = PassRange();
    if (!range) return std::nullopt;
    vellomar::Recipe recipe = OptionsRecipe();
    recipe.Start = range->Start;
    recipe.Length = range->Length;
    return recipe;
}

void TForm1::Button2Click() {
    if (pass_.Running()) return; // as in Command
    const std::optional<vellomar::Recipe> recipe = PassRecipe();
    if (!recipe) return;
    passRecipe_ = *recipe;
    store_.reset();
    StartPass(*recipe, recipe->Settings);
}

void TForm1::StartPass(const vellomar::Recipe& recipe, const vellomar::PassSettings& settings,
                       vellomar::AfterPass after, const QString& afterLabel) {
    const vellomar::ChecksumRange range = vellomar::RequestedRange(recipe);
    passSource_ = vellomar::PassSource(*sourceFile_, recipe, range);
    pass_.Start(*passSource_, range, settings, std::move(after), afterLabel);
    EnableSaveCopy();
}

std::uint64_t TForm1::OfferedAddress(const vellomar::Recipe& recipe) const {
    return vellomar::SuggestedStoreAddress(recipe, sourceFile_->Size());
}

vellomar::ByteOrder TForm1::OfferedOrder() const { return storeOrder_.value_or(Order()); }

void TForm1::SaveCopyClick() {
    if (pass_.Running()) return; // as in Command
    std::optional<vellomar::Recipe> recipe = PassRecipe();
    if (!recipe) return;
    // By default the value goes right after the range the pass reads (for
    // a sum in two's or ones' complement form, into its last bytes), in the
    // order Byte Order or the identify match chosen last gives. The copy is
    // read again over the range as asked, and it may be longer: a value
    // stored past the end extends it.
    SaveCopyDialog dialog(OfferedAddress(*recipe), vellomar::FieldSize(*recipe), OfferedOrder(), this,
                          SaveCopyDialog::Use::Store, sourceFile_.get());
    if (dialog.exec() != QDialog::Accepted) return;

    const QString input = QFile::decodeName(QByteArray::fromStdString(sourceFile_->Path()));
    const std::optional<QString> chosen = SaveDialog1(this, SuggestedCopyPath(input, previousSavePath_));
    if (!chosen) return;
    previousSavePath_ = *chosen;

    recipe->Store = vellomar::StoreTarget{dialog.Address(), QFile::encodeName(*chosen).toStdString(), false};
    recipe->StoreOrder = dialog.Order();
    const vellomar::StorePlan plan = vellomar::PlanStore(*recipe, sourceFile_->Path());
    // Choosing the held file itself as the copy replaces it.
    recipe->Store->InPlace = plan.IntoInput;
    // A destination that is no file, or a copy growing far past the file,
    // is refused before the pass.
    const std::string format = vellomar::InputKeyOf(*sourceFile_);
    if (const std::optional<std::string> refusal =
            vellomar::StoreRefusal(plan, *recipe, format, sourceFile_->Size())) {
        ShowErrorReport(this, QString::fromLocal8Bit(*refusal));
        return;
    }
    passRecipe_ = *recipe;
    store_ = plan;
    // The copy is written on the pass's worker too, right after the pass,
    // from the report it gives; the plan and the recipe are the worker's own.
    auto storeValue = [plan, recipe = *recipe, format,
                       asked = vellomar::RequestedRange(*recipe)](const vellomar::ChecksumReport& report) {
        vellomar::StoreInCopy(vellomar::StoreJobFor(plan, recipe, format, asked, report));
    };
    StartPass(*recipe, plan.Settings, std::move(storeValue), QStringLiteral("Saving the copy\u2026"));
}

void TForm1::VerifyClick() {
    if (pass_.Running()) return; // as in Command
    std::optional<vellomar::Recipe> recipe = PassRecipe();
    if (!recipe) return;
    SaveCopyDialog dialog(OfferedAddress(*recipe), vellomar::FieldSize(*recipe), OfferedOrder(), this,
                          SaveCopyDialog::Use::Verify, sourceFile_.get());
    if (dialog.exec() != QDialog::Accepted) return;
    recipe->StoreOrder = dialog.Order();
    recipe->Verify = dialog.Address();
    passRecipe_ = *recipe;
    store_.reset();
    StartPass(*recipe, vellomar::VerifySettings(*recipe, *recipe->Verify));
}

void TForm1::EnableSaveCopy() {
    SaveCopyAction->setEnabled(sourceFile_ && !pass_.Running());
    IdentifyAction->setEnabled(sourceFile_ && !pass_.Running());
    VerifyAction->setEnabled(sourceFile_ && !pass_.Running());
}

void TForm1::PassFinished(const vellomar::PassOutcome& outcome) {
    passSource_.reset();
    EnableSaveCopy();
    if (store_) {
        StoreFinished(outcome);
    } else if (passRecipe_.Verify) {
        VerifyFinished(outcome);
    } else if (outcome.Report) {
        Memo1->setPlainText(QString::fromStdString(vellomar::ResultText(*outcome.Report, passRecipe_)));
    } else if (outcome.Failure) {
        RunReportingFailures(this, [&outcome] { std::rethrow_exception(outcome.Failure); });
    }
    // A stopped pass changes nothing: the result box keeps its lines.
    if (droppedDuringPass_) {
        const QString path = *std::exchange(droppedDuringPass_, std::nullopt);
        // The result the pass was asked for stays in view; the file dropped
        // meanwhile is held for the next one.
        const QString result = Memo1->toPlainText();
        OpenDroppedFile(path);
        Memo1->setPlainText(result);
    }
    emit PassShown();
}

void TForm1::StoreFinished(const vellomar::PassOutcome& outcome) {
    const vellomar::StorePlan store = *std::exchange(store_, std::nullopt);
    // A failed store leaves no file and the result box as it was: its lines
    // would describe a copy that is not there.
    if (outcome.Failure) {
        try {
            std::rethrow_exception(outcome.Failure);
        } catch (const vellomar::StoredValueNotOwn& e) {
            // The range reaches past the data, and the field, past it too,
            // makes the copy's data longer: over the copy the same options
            // read more of it, and give another value.
            const QString destination = QFile::decodeName(QByteArray::fromStdString(store.Target.Destination));
            const auto reach = [](const vellomar::ChecksumReport& report) {
                return report.Length == 0
                           ? QStringLiteral("nothing")
                           : QStringLiteral("up to [%1]")
                                 .arg(QString::fromStdString(vellomar::FormatHex(report.Start + report.Length - 1, 8)));
            };
            ShowErrorReport(
                this, QStringLiteral("%1: not written: over the copy the same options read %2 and give %3, not %4 "
                                     "and the %5 stored, as the field past the data makes the copy's data reach "
                                     "further. Choose Options > Pad Range with Fill Byte to read the bytes past the "
                                     "data as the fill byte, or end the range at the data.")
                          .arg(destination, reach(e.Copy),
                               QString::fromStdString(vellomar::ValueLine(e.Copy, passRecipe_)), reach(*outcome.Report),
                               QString::fromStdString(vellomar::ValueLine(*outcome.Report, passRecipe_))));
        } catch (...) {
            RunReportingFailures(this, [&outcome] { std::rethrow_exception(outcome.Failure); });
        }
        return;
    }
    if (!outcome.Report) return; // stopped before anything was written
    const std::vector<std::byte> bytes = vellomar::StoreBytes(store, passRecipe_, *outcome.Report);
    const QString destination = QFile::decodeName(QByteArray::fromStdString(store.Target.Destination));
    Memo1->setPlainText(QString::fromStdString(vellomar::ResultText(*outcome.Report, passRecipe_)) +
                        QStringLiteral("Stored %1 at [%2] in %3\n")
                            .arg(SpacedHex(bytes), QString::fromStdString(vellomar::FormatHex(store.Target.Address, 8)),
                                 FileNameOf(destination)));
    if (!store.IntoInput) return;
    // The held file is the one replaced: the window still reads what it was
    // until it is opened again. Its fields stay as they are.
    RunReportingFailures(this, [this] {
        if (!heldImagePath_.isEmpty()) {
            sourceFile_ = OpenImage1(QFile::encodeName(heldImagePath_).toStdString(), exclusions_.Fill).Source;
        } else {
            const std::string path = sourceFile_->Path();
            sourceFile_ = vellomar::OpenSourceFile(path);
        }
    });
}

void TForm1::VerifyFinished(const vellomar::PassOutcome& outcome) {
    if (outcome.Failure) {
        RunReportingFailures(this, [&outcome] { std::rethrow_exception(outcome.Failure); });
        return;
    }
    if (!outcome.Report) return; // stopped: the result box keeps its lines
    RunReportingFailures(this, [this, &outcome] {
        // The field as the held file holds it, read as the pass read the
        // file (an image's memory by address).
        const vellomar::StoredCheck check =
            vellomar::CheckStored(passRecipe_, *sourceFile_, *passRecipe_.Verify, *outcome.Report);
        const QString name = FileNameOf(QFile::decodeName(QByteArray::fromStdString(sourceFile_->Path())));
        Memo1->setPlainText(QString::fromStdString(vellomar::ResultText(*outcome.Report, passRecipe_)) + name +
                            QStringLiteral(": ") + QString::fromStdString(vellomar::CheckVerdict(check)) +
                            QLatin1Char('\n'));
    });
}

vellomar::Recipe TForm1::OptionsRecipe() const {
    vellomar::Recipe recipe;
    recipe.Settings.Read = ReadWidth();
    recipe.Settings.Order = Order();
    recipe.Settings.Excluded = exclusions_.Ranges;
    recipe.Settings.Fill = exclusions_.Fill;
    recipe.Settings.Algo = Algo();
    recipe.Add = AddWidth();
    recipe.Form = Form();
    recipe.Pad = PadRangeAction && PadRangeAction->isChecked();
    if (sourceFile_) recipe.Input = vellomar::InputKeyOf(*sourceFile_);
    return recipe;
}

vellomar::PassSettings TForm1::Settings() const { return OptionsRecipe().Settings; }

vellomar::Algorithm TForm1::Algo() const {
    if (OtherAlgorithmAction->isChecked()) return other_;
    for (const QAction* action : AlgorithmActions)
        if (action->isChecked() && action->data().isValid())
            return *vellomar::FindAlgorithm(action->data().toString().toStdString());
    return {};
}

void TForm1::SetAlgorithm(const vellomar::Algorithm& algorithm) {
    QAction* entry = nullptr;
    for (QAction* action : AlgorithmActions) {
        const vellomar::Algorithm own = action->data().isValid()
                                            ? *vellomar::FindAlgorithm(action->data().toString().toStdString())
                                            : vellomar::Algorithm{};
        if (own == algorithm) entry = action;
    }
    if (!entry) {
        other_ = algorithm;
        // A model line makes a long name: the menu shows its start. An "&"
        // in a model's own name is shown, not taken for a mnemonic.
        QString name = QString::fromStdString(vellomar::AlgorithmName(algorithm));
        if (name.size() > 48) name = name.left(47) + QChar(0x2026);
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        OtherAlgorithmAction->setText(QStringLiteral("Other: %1").arg(name));
        OtherAlgorithmAction->setVisible(true);
        entry = OtherAlgorithmAction;
    }
    entry->setChecked(true);
    // Checking the entry that is checked already (another algorithm behind
    // Other) toggles nothing.
    ShowOptions();
}

vellomar::UnitWidth TForm1::ReadWidth() const {
    if (RadioButton4->isChecked()) return vellomar::UnitWidth::Two;
    if (RadioButton5->isChecked()) return vellomar::UnitWidth::Four;
    return vellomar::UnitWidth::One;
}

vellomar::UnitWidth TForm1::AddWidth() const {
    if (RadioButton7->isChecked()) return vellomar::UnitWidth::Two;
    if (RadioButton8->isChecked()) return vellomar::UnitWidth::Four;
    return vellomar::UnitWidth::One;
}

vellomar::ByteOrder TForm1::Order() const {
    return BigEndianAction->isChecked() ? vellomar::ByteOrder::Big : vellomar::ByteOrder::Little;
}

vellomar::SumForm TForm1::Form() const {
    if (TwosComplementAction->isChecked()) return vellomar::SumForm::TwosComplement;
    if (OnesComplementAction->isChecked()) return vellomar::SumForm::OnesComplement;
    return vellomar::SumForm::Sum;
}

void TForm1::CopyResultClick() { QGuiApplication::clipboard()->setText(Memo1->toPlainText()); }

void TForm1::ExcludeRangesClick() {
    if (pass_.Running()) return;
    ExcludeRangesDialog dialog(exclusions_, vellomar::IsAdditive(OptionsRecipe().Settings.Algo), this);
    if (dialog.exec() != QDialog::Accepted) return;
    Exclusions chosen = dialog.Result();
    if (!heldImagePath_.isEmpty() && chosen.Fill != exclusions_.Fill) {
        // A held image's gaps read as the fill byte too: it is opened again
        // with the new one. If that fails, the options stay as they were.
        FirmwareImage image = OpenImage1(QFile::encodeName(heldImagePath_).toStdString(), chosen.Fill);
        sourceFile_ = std::move(image.Source);
    }
    exclusions_ = std::move(chosen);
    ShowOptions();
}

void TForm1::ChooseAlgorithmClick() {
    if (pass_.Running()) return;
    AlgorithmDialog dialog(Algo(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    SetAlgorithm(dialog.Chosen());
}

void TForm1::IdentifyClick() {
    if (pass_.Running()) return;
    if (!sourceFile_) {
        ShowMessage(this, kNoFileText);
        return;
    }
    IdentifyTarget target{sourceFile_->Path(), vellomar::InputKeyOf(*sourceFile_),
                          vellomar::LowestDataAddress(*sourceFile_), sourceFile_->Size()};
    const std::uint64_t lowest = target.Lowest, end = target.End;
    IdentifyDialog dialog(std::move(target), this);
    if (dialog.exec() != QDialog::Accepted) return;
    ApplyRecipe(dialog.ChosenRecipe(), lowest, end);
}

void TForm1::ApplyRecipe(const vellomar::Recipe& recipe, std::uint64_t lowest, std::uint64_t end) {
    // The fill first: a held image is opened again with it, and if that
    // fails the options stay as they were.
    Exclusions chosen;
    for (const vellomar::ChecksumRange& range : recipe.Settings.Excluded) {
        chosen.Entries << QString::fromStdString(vellomar::FormatHex(range.Start, 8) + "+" +
                                                 vellomar::FormatHex(range.Length, 1));
        chosen.Ranges.push_back(range);
    }
    chosen.Fill = recipe.Settings.Fill;
    if (!heldImagePath_.isEmpty() && chosen.Fill != exclusions_.Fill)
        sourceFile_ = OpenImage1(QFile::encodeName(heldImagePath_).toStdString(), chosen.Fill).Source;
    exclusions_ = std::move(chosen);
    PadRangeAction->setChecked(recipe.Pad);
    // The order the match's value is stored in, which Save Copy With Result
    // and Verify Stored Value offer.
    storeOrder_ = recipe.StoreOrder;

    const auto check = [](vellomar::UnitWidth width, QRadioButton* one, QRadioButton* two, QRadioButton* four) {
        (width == vellomar::UnitWidth::Two ? two : width == vellomar::UnitWidth::Four ? four : one)->setChecked(true);
    };
    check(recipe.Settings.Read, RadioButton3, RadioButton4, RadioButton5);
    // With one-byte units the byte order is the stored value's alone, which
    // Save Copy With Result then writes in the same order.
    (recipe.Settings.Order == vellomar::ByteOrder::Big ? BigEndianAction : LittleEndianAction)->setChecked(true);
    if (vellomar::IsAdditive(recipe.Settings.Algo)) {
        check(recipe.Add, RadioButton6, RadioButton7, RadioButton8);
        (recipe.Form == vellomar::SumForm::TwosComplement   ? TwosComplementAction
         : recipe.Form == vellomar::SumForm::OnesComplement ? OnesComplementAction
                                                            : SumAction)
            ->setChecked(true);
    }
    if (const std::optional<vellomar::ChecksumRange> range = vellomar::RangeOverData(recipe, lowest, end)) {
        Edit1->setText(QString::fromStdString(vellomar::FormatHex(range->Start, 8)));
        const std::uint64_t last = range->Start + range->Length - 1;
        Edit2->setText(QString::fromStdString(vellomar::FormatHex(RadioButton2->isChecked() ? last : range->Length, 8)));
    }
    SetAlgorithm(recipe.Settings.Algo); // shows the options
}

void TForm1::AboutClick() {
    ShowAbout(this, QStringLiteral("About Vellomar"),
              QStringLiteral("Vellomar %1\n\nComputes a checksum over a byte range of a file or firmware "
                             "image (an additive sum, any catalogued CRC, Fletcher or Adler), stores it in a "
                             "patched copy and finds which checksum an image holds, for firmware and embedded "
                             "engineers.")
                  .arg(QString::fromLatin1(vellomar::kVersion)));
}

void TForm1::ShowOptions() {
    if (!BigEndianAction || !OnesComplementAction || !ResultMenu) return; // still being built
    // Add AS and the sum's form shape the additive sum only; another
    // algorithm's value has its own width.
    const vellomar::Recipe recipe = OptionsRecipe();
    const bool additive = vellomar::IsAdditive(recipe.Settings.Algo);
    GroupBox3->setEnabled(additive);
    ResultMenu->setEnabled(additive);
    QStringList shown;
    QString name;
    for (const vellomar::StatusPart& part : vellomar::StatusParts(recipe)) {
        if (part.Option == "--algorithm") name = QString::fromStdString(part.Text);
        else shown << QString::fromStdString(part.Text);
    }
    const QString separator = QStringLiteral(" \u00B7 ");
    QString text = shown.join(separator);
    QString whole = text;
    if (!name.isEmpty()) {
        // The algorithm comes first. A model with no name is named by its
        // model line, which can be wider than the window: the name is then
        // cut short so that the other options still show, and the whole
        // line is the tooltip.
        const QString rest = text.isEmpty() ? text : separator + text;
        const QFontMetrics metrics = StatusLine->fontMetrics();
        const int room = ClientArea->width() - 4 * StatusLine->indent() - metrics.horizontalAdvance(rest);
        whole = name + rest;
        text = metrics.elidedText(name, Qt::ElideRight, std::max(room, metrics.averageCharWidth() * 8)) + rest;
    }
    StatusLine->setText(text);
    StatusLine->setToolTip(text == whole ? QString() : whole);
    statusBar()->setVisible(!text.isEmpty());
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A pass still running is of no use once the window goes; it stops
    // after its current block and shows nothing.
    pass_.Cancel();
    QMainWindow::closeEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) FitCaptions();
    QMainWindow::changeEvent(event);
}

void TForm1::FitCaptions() {
    // Labels size themselves to their text, as auto-sized labels do. A radio
    // button keeps its designed size unless a stand-in font wider than Tahoma
    // would cut its caption; then it grows by what is missing.
    if (!Memo1) return; // still being built
    for (QLabel* label : {Label1, Label2}) label->resize(label->sizeHint().expandedTo(QSize(0, 13)));

    struct Designed {
        QRadioButton* Button;
        int Width;
    };
    const Designed radios[] = {{RadioButton1, 89}, {RadioButton2, 65}, {RadioButton3, 65}, {RadioButton4, 65},
                               {RadioButton5, 57}, {RadioButton6, 81}, {RadioButton7, 81}, {RadioButton8, 81}};
    for (const Designed& radio : radios) {
        QStyleOptionButton option;
        option.initFrom(radio.Button);
        option.text = radio.Button->text();
        option.rect.setWidth(radio.Width);
        const QRect room = radio.Button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio.Button);
        const int missing = radio.Button->fontMetrics().horizontalAdvance(option.text) - room.width();
        radio.Button->resize(radio.Width + std::max(missing, 0), radio.Button->height());
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!DraggedLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString path = DraggedLocalFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that an error box does not hold up the
    // program the file came from.
    QMetaObject::invokeMethod(this, [this, path] { OpenDroppedFile(path); }, Qt::QueuedConnection);
}

void TForm1::OpenDroppedFile(const QString& path) {
    // A click on Calculate right behind the drop can start a pass before
    // this runs. The file that pass reads stays held until it ends; the
    // dropped file (the last one, if several came) is opened then.
    if (pass_.Running()) {
        droppedDuringPass_ = path;
        return;
    }
    // As the FILE named on the command line: an image is told by its first
    // bytes and opened as one.
    OpenAtStart(path);
}
