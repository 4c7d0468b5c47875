// The window after start-up: controls, captions, geometry, initial states,
// tab order, radio groups, keys, and that every caption fits its control in
// Tahoma and in the stand-in font.

#include "UiTestSupport.h"
#include "WindowFont.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextLayout>

using namespace vellomar::testing;

// Checks the main window as it stands right after start-up, and how its keys, radio groups and
// menus behave from there. The slots share no state: they all build their own window through
// ShownForm, so they may run in any order and a change made in one can't reach the next. The two
// _data slots fill tables, and Qt Test runs the slot of the matching name once for each row, again
// with a new window. Where a key or click might open something, a scripted chooser and a box
// answerer stand in for the user and record what was asked.
class FormLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void window();
    void menus();
    void tabOrderVisitsCheckedRadioButtonsOnly();
    void radioButtonsExcludeEachOtherWithinTheirGroup();
    void enterAndSpaceClickOnlyTheFocusedButton();
    void escapeStartsNothing();
    void resultBox();
    void captionsFitTheirControls_data();
    void captionsFitTheirControls();
};

// The name of a row is also the object name by which controls() looks up the widget, so renaming a
// row makes the lookup fail. Positions are relative to the parent named in the row, not to the
// window.
void FormLayoutTest::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checked");

    // Labels size themselves to their text, so only their position is fixed.
    const auto row = [](const char* name, const char* kind, const char* parent, QRect geometry, const char* text,
                        bool checked = false) {
        QTest::newRow(name) << kind << parent << geometry << text << checked;
    };
    row("Button1", "QPushButton", "ClientArea", {8, 16, 81, 33}, "Open File");
    row("Button2", "QPushButton", "ClientArea", {8, 64, 81, 33}, "Calculate");
    row("GroupBox1", "QGroupBox", "ClientArea", {128, 8, 217, 121}, "Range");
    // A size of -1 by -1 tells controls() to compare the position only, here (15, 17).
    row("Label1", "QLabel", "GroupBox1", {15, 17, -1, -1}, "Start From");
    row("Edit1", "QLineEdit", "GroupBox1", {96, 14, 73, 21}, "0");
    // The trailing true marks the button that starts checked. One in each group has it:
    // RadioButton1, RadioButton3 and RadioButton6.
    row("RadioButton1", "QRadioButton", "GroupBox1", {16, 41, 89, 33}, "By Length", true);
    row("RadioButton2", "QRadioButton", "GroupBox1", {16, 80, 65, 25}, "To");
    row("Edit2", "QLineEdit", "GroupBox1", {96, 68, 73, 21}, "1");
    row("Label2", "QLabel", "GroupBox1", {175, 71, -1, -1}, "Bytes");
    row("GroupBox2", "QGroupBox", "ClientArea", {351, 8, 105, 121}, "Read AS");
    row("RadioButton3", "QRadioButton", "GroupBox2", {16, 24, 65, 25}, "1 Byte", true);
    row("RadioButton4", "QRadioButton", "GroupBox2", {16, 55, 65, 25}, "2 Bytes");
    row("RadioButton5", "QRadioButton", "GroupBox2", {16, 86, 57, 25}, "4 Bytes");
    row("GroupBox3", "QGroupBox", "ClientArea", {462, 8, 106, 121}, "Add AS");
    row("RadioButton6", "QRadioButton", "GroupBox3", {16, 24, 81, 25}, "1 Byte", true);
    row("RadioButton7", "QRadioButton", "GroupBox3", {16, 55, 81, 25}, "2 Bytes");
    row("RadioButton8", "QRadioButton", "GroupBox3", {16, 86, 81, 25}, "4 Bytes");
    // The result box lines up with the groups above it: 128 + 440 = 568, which is also the right
    // edge of GroupBox3 at 462 + 106. When one of these numbers changes, the other row has to
    // follow.
    row("Memo1", "QPlainTextEdit", "ClientArea", {128, 135, 440, 138}, "Result");
}

void FormLayoutTest::controls() {
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, checked);

    const auto form = ShownForm();
    auto* control = form->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    QVERIFY2(control->inherits(qPrintable(kind)), control->metaObject()->className());
    // Checked before the geometry, because the same numbers under another parent would mean
    // another place in the window.
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QVERIFY(control->isVisible());
    // Reads the -1 of the label rows. Comparing the whole rectangle would tie the test to the text
    // width of one font.
    if (geometry.width() < 0) {
        QCOMPARE(control->pos(), geometry.topLeft());
    } else if (auto* radio = qobject_cast<QRadioButton*>(control); radio && radio->width() > geometry.width()) {
        QFAIL("a radio button grew past its designed width although Tahoma is in use");
    } else {
        QCOMPARE(control->geometry(), geometry);
    }

    // The classes tested here don't derive from each other, so one cast at most succeeds;
    // QAbstractButton covers push buttons and radio buttons alike. A control of some other class
    // would leave the text empty and fail the comparison, so a new kind of control needs its own
    // line.
    QString shown;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) shown = button->text();
    if (auto* box = qobject_cast<QGroupBox*>(control)) shown = box->title();
    if (auto* label = qobject_cast<QLabel*>(control)) shown = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) shown = edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) shown = memo->toPlainText();
    QCOMPARE(shown, text);
    // The text equals the table's by now, so this holds the table to the rule too: a row expecting
    // an ampersand would fail.
    QVERIFY2(!shown.contains(QLatin1Char('&')), "no caption has a mnemonic");

    // The checked column counts for radio buttons alone; in the other rows it is ignored.
    if (auto* radio = qobject_cast<QRadioButton*>(control)) QCOMPARE(radio->isChecked(), checked);
}

void FormLayoutTest::window() {
    const auto form = ShownForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("Checksum"));
    // The title as handed to the platform window. The handle exists only once the native window
    // has been created, hence a shown form.
    QCOMPARE(form->windowHandle()->title(), QStringLiteral("Checksum"));
    // The designed client area lies right below the menu bar; the window is
    // exactly the two, as long as no option differs from its start.
    QCOMPARE(form->centralWidget(), form->ClientArea);
    QCOMPARE(form->ClientArea->size(), QSize(576, 285));
    QVERIFY(form->menuBar()->isVisible());
    QVERIFY(form->menuBar()->height() > 0);
    QCOMPARE(form->ClientArea->pos(), QPoint(0, form->menuBar()->height()));
    QVERIFY(!form->statusBar()->isVisible());
    // The hidden status bar takes no height, so the total is the menu bar plus 285.
    QCOMPARE(form->size(), QSize(576, form->menuBar()->height() + 285));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form->minimumSize(), form->size());
    QCOMPARE(form->maximumSize(), form->size());
    QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    // pixelSize() gives -1 for a font set in points, so this also proves the size was set in
    // pixels.
    QCOMPARE(form->font().pixelSize(), 11);
    // fontInfo() tells which font was really matched, while font() would just repeat the one asked
    // for. Without the font file there is nothing to match, so the check is left out.
    if (QFileInfo::exists(QString::fromLatin1(kWineTahomaFile))) QCOMPARE(form->fontInfo().family(), QStringLiteral("Tahoma"));
    QVERIFY(!form->HeldFile());
    QCOMPARE(QApplication::focusWidget(), form->Button1);
}

// The menus in order as shown (no hidden entries), with their captions (a
// mnemonic on each menu, none on the entries), shortcuts and choices as at
// start.
void FormLayoutTest::menus() {
    const auto form = ShownForm();
    // A std::function rather than auto, since the lambda calls itself by name. Each level puts two
    // spaces before the lines it gets from the level below, so Little-Endian, two menus deep, ends
    // up with four.
    const std::function<QStringList(const QList<QAction*>&)> describe = [&describe](const QList<QAction*>& actions) {
        QStringList lines;
        for (const QAction* action : actions) {
            // A hidden entry is left out together with its submenu. This is why the entry for an
            // algorithm chosen under Other... is absent from the expected list at start.
            if (!action->isVisible()) continue;
            if (action->isSeparator()) {
                lines << QStringLiteral("-");
                continue;
            }
            QString line = action->text();
            if (action->isCheckable()) line = (action->isChecked() ? "(x) " : "( ) ") + line;
            if (!action->shortcut().isEmpty()) line += "\t" + action->shortcut().toString();
            lines << line;
            if (action->menu())
                for (const QString& item : describe(action->menu()->actions())) lines << "  " + item;
        }
        return lines;
    };
    QCOMPARE(describe(form->menuBar()->actions()),
             QStringList({"&File", "  Open File...\tCtrl+O", "  Open Firmware Image...", "  Save Copy With Result...", "  -", "  Quit\tCtrl+Q",
                          "&Edit", "  Copy Result\tCtrl+Shift+C",
                          "&Options", "  Byte Order", "    (x) Little-Endian", "    ( ) Big-Endian",
                          "  Result", "    (x) Sum", "    ( ) Two's Complement", "    ( ) Ones' Complement",
                          "  Algorithm", "    (x) Additive Sum", "    -", "    ( ) CRC-32/ISO-HDLC", "    ( ) CRC-32/MPEG-2",
                          "    ( ) CRC-32/ISCSI", "    ( ) CRC-16/MODBUS", "    ( ) CRC-16/XMODEM", "    ( ) CRC-16/IBM-3740",
                          "    ( ) CRC-16/KERMIT", "    ( ) CRC-8/SMBUS", "    ( ) fletcher-16", "    ( ) fletcher-32",
                          "    ( ) adler-32", "    -", "    Other...", "  -", "  Exclude Ranges...",
                          "  ( ) Pad Range with Fill Byte",
                          "&Tools", "  Identify Checksum...", "  Verify Stored Value...",
                          "&Help", "  About Vellomar"}));
    const QList<QAction*> menus = form->menuBar()->actions();
    // This search also reaches hidden entries, which the description above skips. The menu bar's
    // own actions are excepted because they do carry a mnemonic.
    for (const QAction* action : form->findChildren<QAction*>())
        if (!menus.contains(action)) QVERIFY2(!action->text().contains(QLatin1Char('&')), qPrintable(action->text()));

    // Choices within a submenu exclude each other.
    form->BigEndianAction->trigger();
    QVERIFY(!form->LittleEndianAction->isChecked());
    form->OnesComplementAction->trigger();
    QVERIFY(!form->SumAction->isChecked() && !form->TwosComplementAction->isChecked());
}

// Walks the window with Tab and notes the name of each stop. Each radio group should count as one
// stop, at its checked button.
void FormLayoutTest::tabOrderVisitsCheckedRadioButtonsOnly() {
    const auto form = ShownForm();
    const auto visit = [&form] {
        QStringList names;
        form->Button1->setFocus();
        // Nine names are the eight stops and the return to the first, which proves that the order
        // closes into a ring and that Tab leaves the result box instead of being typed there. The
        // ninth press moves on to Button2, so each walk sets the focus to Button1 anew.
        for (int i = 0; i < 9; ++i) {
            names << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return names;
    };
    QCOMPARE(visit(), QStringList({"Button1", "Button2", "Edit1", "RadioButton1", "Edit2", "RadioButton3",
                                   "RadioButton6", "Memo1", "Button1"}));

    // Changes the choice in all three groups, so exactly three of the stops must differ in the
    // second walk.
    form->RadioButton2->setChecked(true);
    form->RadioButton5->setChecked(true);
    form->RadioButton7->setChecked(true);
    QCOMPARE(visit(), QStringList({"Button1", "Button2", "Edit1", "RadioButton2", "Edit2", "RadioButton5",
                                   "RadioButton7", "Memo1", "Button1"}));

    // Backwards as well.
    form->Memo1->setFocus();
    QTest::keyClick(form->Memo1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form->RadioButton7);

    // The arrow keys move within a group, checking as they go, and the newly
    // checked button becomes the group's tab stop.
    QTest::keyClick(form->RadioButton7, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), form->RadioButton8);
    QVERIFY(form->RadioButton8->isChecked());
    // Leaves the group and comes back, because the focus already being on RadioButton8 would not
    // show that it is now the tab stop.
    form->Memo1->setFocus();
    QTest::keyClick(form->Memo1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form->RadioButton8);
}

void FormLayoutTest::radioButtonsExcludeEachOtherWithinTheirGroup() {
    const auto form = ShownForm();
    QTest::mouseClick(form->RadioButton4, Qt::LeftButton);
    QVERIFY(form->RadioButton4->isChecked());
    QVERIFY(!form->RadioButton3->isChecked());
    QVERIFY(!form->RadioButton5->isChecked());
    // The other groups keep their choices.
    QVERIFY(form->RadioButton1->isChecked());
    QVERIFY(form->RadioButton6->isChecked());

    QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
    QVERIFY(form->RadioButton2->isChecked());
    QVERIFY(!form->RadioButton1->isChecked());
    // The click in Read AS further up must have survived this one in Range.
    QVERIFY(form->RadioButton4->isChecked());

    QTest::mouseClick(form->RadioButton8, Qt::LeftButton);
    QVERIFY(form->RadioButton8->isChecked());
    QVERIFY(!form->RadioButton6->isChecked() && !form->RadioButton7->isChecked());
}

void FormLayoutTest::enterAndSpaceClickOnlyTheFocusedButton() {
    const auto form = ShownForm();
    // With no file held, Calculate answers with a box, and Open File asks
    // the chooser: each key shows which button it clicked.
    ScriptedChooser chooser;
    form->OpenDialog1 = chooser.Chooser();

    // Return is the main key and Enter the one on the number pad; Qt reports them as different
    // keys.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // Made anew for each key, so its count of boxes starts at zero every round.
        BoxAnswerer answerer;
        form->Button2->setFocus();
        QTest::keyClick(form->Button2, key);
        QCOMPARE(answerer.Only().Text, QStringLiteral("Open a file first."));
        QCOMPARE(chooser.PreviousPaths.size(), 0);

        form->Button1->setFocus();
        QTest::keyClick(form->Button1, key);
        QCOMPARE(chooser.PreviousPaths.size(), 1);
        // Emptied so that the next key is again expected to ask exactly once. The chooser was
        // given no answers, so no file is held afterwards and Calculate shows the same box next
        // round.
        chooser.PreviousPaths.clear();
        // Still the one box from Calculate: Open File added none.
        QCOMPARE(answerer.Boxes.size(), 1);
    }

    // Enter elsewhere clicks no button: there is no default button.
    BoxAnswerer answerer;
    form->Edit1->setFocus();
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    form->RadioButton1->setFocus();
    QTest::keyClick(form->RadioButton1, Qt::Key_Return);
    QCoreApplication::processEvents(); // whatever the keys may have queued
    QCOMPARE(answerer.Boxes.size(), 0);
    QCOMPARE(chooser.PreviousPaths.size(), 0);
}

void FormLayoutTest::escapeStartsNothing() {
    const auto form = ShownForm();
    ScriptedChooser chooser;
    form->OpenDialog1 = chooser.Chooser();
    BoxAnswerer answerer;
    // The casts give the list a single element type; pointers to different widget classes would
    // not deduce to one.
    for (QWidget* focus : {static_cast<QWidget*>(form->Button1), static_cast<QWidget*>(form->Button2),
                           static_cast<QWidget*>(form->Edit1), static_cast<QWidget*>(form->Memo1)}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
    }
    QCoreApplication::processEvents(); // whatever the keys may have queued
    QCOMPARE(answerer.Boxes.size(), 0);
    QCOMPARE(chooser.PreviousPaths.size(), 0);
    QVERIFY(form->isVisible());
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Result"));
}

void FormLayoutTest::resultBox() {
    const auto form = ShownForm();
    QPlainTextEdit* memo = form->Memo1;
    QVERIFY(!memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Enter starts a new line; the user may type anything.
    memo->setFocus();
    // With the cursor at the start of the text, the typed lines would land before "Result" and not
    // after it.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "note");
    QCOMPARE(memo->toPlainText(), QStringLiteral("Result\nnote"));

    // A long line wraps instead of scrolling sideways.
    memo->setPlainText(QStringLiteral("0123456789 ").repeated(60));
    QCoreApplication::sendPostedEvents(); // layouts and updates the change queued
    // A block is a paragraph, and wrapping adds none. One block laid out on several lines is
    // therefore wrapped text, not text with breaks in it.
    QCOMPARE(memo->document()->blockCount(), 1);
    QVERIFY(memo->document()->firstBlock().layout()->lineCount() > 1);
}

void FormLayoutTest::captionsFitTheirControls_data() {
    QTest::addColumn<QString>("fontFile");
    QTest::addColumn<QString>("screenshot");
    if (QFileInfo::exists(QString::fromLatin1(kWineTahomaFile)))
        QTest::newRow("Tahoma") << QString::fromLatin1(kWineTahomaFile) << "window-tahoma.png";
    QTest::newRow("stand-in") << "/nonexistent/tahoma.ttf" << "window-stand-in.png";
}

void FormLayoutTest::captionsFitTheirControls() {
    QFETCH(QString, fontFile);
    QFETCH(QString, screenshot);
    const auto form = ShownForm();
    form->setFont(WindowFont(fontFile));
    QCOMPARE(form->font().pixelSize(), 11);
    QCoreApplication::sendPostedEvents(); // layouts and updates the change queued
    // Left in the test's working folder, for a person to look at.
    form->grab().save(screenshot);

    // Taken after setFont, since the metrics are a copy and would not follow a later change of
    // font. The controls are measured with the window's font, so one given a font of its own would
    // be judged wrongly.
    const QFontMetrics metrics = form->fontMetrics();
    // Returns a bool for the caller to verify, as a failing QVERIFY in here would leave only the
    // lambda. The warning names the control and both sizes, which the failed expression alone
    // would not tell.
    const auto fits = [&](QWidget* control, const QRect& room, const QString& text) {
        const int need = metrics.horizontalAdvance(text);
        if (room.width() >= need && room.height() >= metrics.height()) return true;
        qWarning("%s: \"%s\" needs %dx%d, has %dx%d", qPrintable(control->objectName()), qPrintable(text), need,
                 metrics.height(), room.width(), room.height());
        return false;
    };

    for (QAbstractButton* button : form->ClientArea->findChildren<QAbstractButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
        // The style knows how much of a radio button its indicator takes up, so the room is what
        // remains for the caption.
        const QRect room = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, button);
        // Cut to the button itself, so that a rectangle reaching past its edge can't count as
        // room.
        QVERIFY(fits(button, room.intersected(button->rect()), button->text()));
        QVERIFY(button->parentWidget()->rect().contains(button->geometry()));
    }
    // For Label1, which starts at x 15 with Edit1 at x 96, this leaves 81 pixels for the text.
    for (QLabel* label : form->ClientArea->findChildren<QLabel*>()) {
        QVERIFY(fits(label, label->contentsRect(), label->text()));
        // A label never runs into the edit box beside it.
        for (QLineEdit* edit : label->parentWidget()->findChildren<QLineEdit*>())
            QVERIFY(!label->geometry().intersects(edit->geometry()));
        QVERIFY(label->parentWidget()->rect().contains(label->geometry()));
    }
    // The title's room starts 12 pixels in from the left, so GroupBox2 has 105 - 12 = 93. The
    // height is that of the whole box, which leaves the width as the real test.
    for (QGroupBox* box : form->ClientArea->findChildren<QGroupBox*>())
        QVERIFY(fits(box, box->rect().adjusted(12, 0, 0, 0), box->title()));
    for (QLineEdit* edit : form->ClientArea->findChildren<QLineEdit*>()) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        // initFrom() does not set the line width, and with it at zero the style may not take the
        // frame off, making the room look larger than it is.
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        // Open File writes eight digits there.
        QVERIFY(fits(edit, room.adjusted(2, 0, -2, 0), QStringLiteral("00000000")));
    }
}

QTEST_MAIN(FormLayoutTest)
#include "FormLayoutTest.moc"
