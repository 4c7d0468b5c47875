#include "Unit1.h"

#include "ChecksumPass.h"
#include "ResultLines.h"
#include "FormatHex.h"
#include "MessageBoxes.h"
#include "RangeEntry.h"
#include "TGroupBox.h"
#include "WindowFont.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <variant>

TForm1* Form1 = nullptr;
std::unique_ptr<vellomar::SourceFile> SourceFile;

namespace {

const QString kNoFileText = QStringLiteral("Open a file first.");

// How often a dropped file waiting for a pass to end tries again.
constexpr std::chrono::milliseconds kDroppedFileRetry{50};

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

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Checksum"));

    // Created in tab order, which is also Qt's focus chain.
    Button1 = PlaceButton(this, "Button1", QStringLiteral("Open File"), 8, 16);
    Button2 = PlaceButton(this, "Button2", QStringLiteral("Calculate"), 8, 64);

    GroupBox1 = Place<TGroupBox>(this, "GroupBox1", QStringLiteral("Range"), 128, 8, 217, 121);
    Label1 = Place<QLabel>(GroupBox1, "Label1", QStringLiteral("Start From"), 15, 17, 51, 13);
    Edit1 = PlaceEdit(GroupBox1, "Edit1", QStringLiteral("0"), 96, 14);
    RadioButton1 = Place<QRadioButton>(GroupBox1, "RadioButton1", QStringLiteral("By Length"), 16, 41, 89, 33);
    RadioButton2 = Place<QRadioButton>(GroupBox1, "RadioButton2", QStringLiteral("To"), 16, 80, 65, 25);
    Edit2 = PlaceEdit(GroupBox1, "Edit2", QStringLiteral("1"), 96, 68);
    Label2 = Place<QLabel>(GroupBox1, "Label2", QStringLiteral("Bytes"), 175, 71, 27, 13);

    GroupBox2 = Place<TGroupBox>(this, "GroupBox2", QStringLiteral("Read AS"), 351, 8, 105, 121);
    RadioButton3 = Place<QRadioButton>(GroupBox2, "RadioButton3", QStringLiteral("1 Byte"), 16, 24, 65, 25);
    RadioButton4 = Place<QRadioButton>(GroupBox2, "RadioButton4", QStringLiteral("2 Bytes"), 16, 55, 65, 25);
    RadioButton5 = Place<QRadioButton>(GroupBox2, "RadioButton5", QStringLiteral("4 Bytes"), 16, 86, 57, 25);

    GroupBox3 = Place<TGroupBox>(this, "GroupBox3", QStringLiteral("Add AS"), 462, 8, 106, 121);
    RadioButton6 = Place<QRadioButton>(GroupBox3, "RadioButton6", QStringLiteral("1 Byte"), 16, 24, 81, 25);
    RadioButton7 = Place<QRadioButton>(GroupBox3, "RadioButton7", QStringLiteral("2 Bytes"), 16, 55, 81, 25);
    RadioButton8 = Place<QRadioButton>(GroupBox3, "RadioButton8", QStringLiteral("4 Bytes"), 16, 86, 81, 25);

    Memo1 = new QPlainTextEdit(QStringLiteral("Result"), this);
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

    // Button-face background behind every control.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    setFont(WindowFont()); // FitCaptions follows through changeEvent
    setFixedSize(576, 285);
    setAcceptDrops(true);
    Button1->setFocus();

    connect(Button1, &QPushButton::clicked, this, [this] { RunReportingFailures(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunReportingFailures(this, [this] { Button2Click(); }); });
}

TForm1::~TForm1() {
    pass_.Cancel();
    FormDestroy();
}

void TForm1::FormDestroy() { SourceFile.reset(); }

void TForm1::Button1Click() {
    // No command starts while a pass runs, since the pass borrows the held
    // file until it ends. Input to the window is blocked meanwhile, but a
    // press can still reach a button by other ways: an assistive tool's
    // press action, for one.
    if (pass_.Running()) return;
    const std::optional<QString> chosen = OpenDialog1(this, previousPath_);
    if (!chosen) return;
    OpenFile(*chosen);
}

void TForm1::OpenFile(const QString& path) {
    previousPath_ = path;
    // The engine speaks the system's file-name encoding.
    HoldSourceFile(vellomar::OpenSourceFile(QFile::encodeName(path).toStdString()));
}

void TForm1::HoldSourceFile(std::unique_ptr<vellomar::SourceFile> file) {
    const std::uint64_t size = file->Size();
    SourceFile = std::move(file);
    setWindowTitle(FileNameOf(QFile::decodeName(QByteArray::fromStdString(SourceFile->Path()))));
    Edit2->setText(QString::fromStdString(vellomar::FormatHex(size, 8)));
}

void TForm1::Button2Click() {
    if (pass_.Running()) return; // as in Button1Click
    const vellomar::RangeMode mode = RadioButton2->isChecked() ? vellomar::RangeMode::To : vellomar::RangeMode::ByLength;
    const vellomar::RangeOutcome outcome =
        vellomar::ResolveRange(Edit1->text().toStdString(), Edit2->text().toStdString(), mode);
    if (std::holds_alternative<vellomar::InputError>(outcome)) {
        ShowMessage(this, QString::fromLatin1(vellomar::kInputErrorText));
        return;
    }
    if (std::holds_alternative<vellomar::InvertedRange>(outcome)) {
        ShowMessage(this, QString::fromLatin1(vellomar::kInvertedRangeText));
        return;
    }
    if (!SourceFile) {
        ShowMessage(this, kNoFileText);
        return;
    }
    const std::optional<vellomar::ChecksumReport> report =
        pass_.Run(*SourceFile, std::get<vellomar::ChecksumRange>(outcome), ReadWidth());
    // A cancelled pass changes nothing: the result box keeps its lines.
    if (!report) return;
    Memo1->setPlainText(QString::fromStdString(vellomar::ResultText(*report, AddWidth())));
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

void TForm1::closeEvent(QCloseEvent* event) {
    // A pass still running is of no use once the window goes; Calculate
    // returns as soon as its thread has stopped.
    pass_.Cancel();
    QWidget::closeEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) FitCaptions();
    QWidget::changeEvent(event);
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
    // dropped file is opened then.
    if (pass_.Running()) {
        QTimer::singleShot(kDroppedFileRetry, this, [this, path] { OpenDroppedFile(path); });
        return;
    }
    RunReportingFailures(this, [this, &path] { OpenFile(path); });
}
