// A pass that takes its time: the window stays responsive but takes no
// input, a modal progress dialog appears after about a third of a second,
// Cancel and closing the window stop the pass and change nothing, and the
// held file is released when the window goes.

#include "UiTestSupport.h"

#include "ChecksumPass.h"
#include "MemorySource.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vellomar;
using namespace vellomar::testing;

namespace {

// Zero bytes read one block at a time with a pause before each read; tells
// when it is destroyed.
class SlowSource : public MemorySource {
public:
    SlowSource(std::size_t blocks, std::atomic<int>& reads, bool& released)
        : MemorySource(std::vector<std::byte>(blocks * kPassBlockBytes), "slow.bin"), released_(released) {
        BeforeEachRead([&reads](MemorySource&) {
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        });
    }
    ~SlowSource() override { released_ = true; }

private:
    bool& released_;
};

QProgressDialog* VisibleProgressDialog(TForm1& form) {
    for (auto* dialog : form.findChildren<QProgressDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

} // namespace

class PassTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void progressDialogAndCancel();
    void slowPassRunsToItsEnd();
    void closingTheWindowCancelsThePass_data();
    void closingTheWindowCancelsThePass();
    void destroyingTheWindowReleasesTheFile();

private:
    std::unique_ptr<TForm1> form_;
    ScriptedChooser chooser_;
    std::atomic<int> reads_{0};
    bool released_ = false;

    void HoldSlowSource(std::size_t blocks) {
        form_->HoldSourceFile(std::make_unique<SlowSource>(blocks, reads_, released_));
        QCOMPARE(form_->windowTitle(), QStringLiteral("slow.bin"));
    }
};

void PassTest::init() {
    reads_ = 0;
    released_ = false;
    chooser_ = {};
    form_ = ShownForm();
    form_->OpenDialog1 = chooser_.Chooser();
}

void PassTest::cleanup() { form_.reset(); }

void PassTest::progressDialogAndCancel() {
    constexpr int kBlocks = 80; // two seconds unless cancelled
    HoldSlowSource(kBlocks);
    form_->Memo1->setPlainText(QStringLiteral("earlier lines\n"));

    struct {
        bool DialogBeforeDelay = true;
        int ChooserCallsWhileRunning = -1;
        QString EditWhileRunning;
        qint64 DialogAfterMs = -1;
        QString Title;
        bool Modal = false;
        bool WindowTakesInputUnderDialog = true;
    } seen;
    QElapsedTimer clock;

    // Right after the pass has begun: no dialog yet, and the window takes no
    // clicks and no keys.
    WhenReady(
        form_.get(), [this] { return reads_ >= 1; },
        [&] {
            seen.DialogBeforeDelay = VisibleProgressDialog(*form_) != nullptr;
            // Through the native window, as the system delivers them.
            QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, form_->Button1->geometry().center());
            QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {},
                              form_->Edit1->mapTo(form_.get(), form_->Edit1->rect().center()));
            QTest::keyClick(form_->windowHandle(), Qt::Key_1);
            QTest::keyClicks(form_->Edit1, "34");
            seen.ChooserCallsWhileRunning = chooser_.PreviousPaths.size();
            seen.EditWhileRunning = form_->Edit1->text();
        });
    WhenReady(
        form_.get(), [this] { return VisibleProgressDialog(*form_) != nullptr; },
        [&] {
            QProgressDialog* dialog = VisibleProgressDialog(*form_);
            seen.DialogAfterMs = clock.elapsed();
            seen.Title = dialog->windowTitle();
            seen.Modal = dialog->isModal() || dialog->windowModality() != Qt::NonModal;
            seen.WindowTakesInputUnderDialog = !QApplication::activeModalWidget() ||
                                               QApplication::activeModalWidget() != dialog;
            auto* cancel = dialog->findChild<QPushButton*>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        });

    clock.start();
    QTest::mouseClick(form_->Button2, Qt::LeftButton);

    QVERIFY(!seen.DialogBeforeDelay);
    QCOMPARE(seen.ChooserCallsWhileRunning, 0);
    QCOMPARE(seen.EditWhileRunning, QStringLiteral("0"));
    QVERIFY2(seen.DialogAfterMs >= 300, qPrintable(QString::number(seen.DialogAfterMs)));
    QCOMPARE(seen.Title, QStringLiteral("Vellomar"));
    QVERIFY(seen.Modal);
    QVERIFY(!seen.WindowTakesInputUnderDialog);

    // Cancelled: the result box keeps its lines, the pass stopped early.
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("earlier lines\n"));
    QVERIFY(reads_ < kBlocks);
    QVERIFY(!VisibleProgressDialog(*form_));
    QVERIFY(::SourceFile);

    // The window takes input again, and its focus is where it was.
    QCOMPARE(form_->focusWidget(), form_->Button2);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(chooser_.PreviousPaths.size(), 1);
}

void PassTest::slowPassRunsToItsEnd() {
    constexpr int kBlocks = 24;
    HoldSlowSource(kBlocks);
    int largestProgress = -1;
    bool dialogSeen = false;
    WhenReady(
        form_.get(), [this] { return VisibleProgressDialog(*form_) != nullptr; },
        [&] {
            dialogSeen = true;
            // Watch the bar while the pass goes on.
            auto* watch = new QTimer(form_.get());
            QObject::connect(watch, &QTimer::timeout, [&, this] {
                if (QProgressDialog* dialog = VisibleProgressDialog(*form_))
                    largestProgress = std::max(largestProgress, dialog->value());
            });
            watch->start(10);
        });
    QTest::mouseClick(form_->Button2, Qt::LeftButton);

    QVERIFY(dialogSeen);
    QVERIFY2(largestProgress > 0 && largestProgress <= 1000, qPrintable(QString::number(largestProgress)));
    QCOMPARE(reads_.load(), kBlocks);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [00000000]=00 to [005FFFFF]=00\n00\n"));
    QVERIFY(!VisibleProgressDialog(*form_));
}

void PassTest::closingTheWindowCancelsThePass_data() {
    QTest::addColumn<bool>("withDialog");
    QTest::newRow("before the dialog") << false;
    QTest::newRow("while the dialog is up") << true;
}

void PassTest::closingTheWindowCancelsThePass() {
    QFETCH(bool, withDialog);
    constexpr int kBlocks = 200; // five seconds unless cancelled
    HoldSlowSource(kBlocks);
    WhenReady(
        form_.get(),
        [this, withDialog] { return withDialog ? VisibleProgressDialog(*form_) != nullptr : reads_ >= 1; },
        [this] { form_->close(); });

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QVERIFY(clock.elapsed() < 2000);

    QVERIFY(!form_->isVisible());
    QVERIFY(reads_ < kBlocks);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Result"));
    // The pass's thread is gone and the file is still held, until the window
    // itself is destroyed.
    QVERIFY(!released_);
    form_.reset();
    QVERIFY(released_);
    QVERIFY(!::SourceFile);
}

void PassTest::destroyingTheWindowReleasesTheFile() {
    HoldSlowSource(1);
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [00000000]=00 to [0003FFFF]=00\n00\n"));
    QVERIFY(!released_);
    form_.reset();
    QVERIFY(released_);
    QVERIFY(!::SourceFile);
}

QTEST_MAIN(PassTest)
#include "PassTest.moc"
