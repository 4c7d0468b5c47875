// A pass on the window's worker: Calculate returns at once and the lines come
// when the pass ends; the window takes no input meanwhile; a progress dialog
// shows how far it has come after about a third of a second, and Cancel,
// closing the window and destroying it stop the pass and change nothing;
// the held file outlives the pass's thread. Every "during the pass" here is
// a source that holds its reads at a gate until the test opens it.

#include "UiTestSupport.h"

#include "vellomar/ChecksumPass.h"
#include "pass/PassInternal.h"
#include "vellomar/FileErrors.h"
#include "GatedSource.h"
#include "MemorySource.h"
#include "PassWorker.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>

#include <thread>

using namespace vellomar;
using namespace vellomar::testing;

namespace {

// A window that opens its held gated source's gate as the first step of its
// destruction, as a slow read ends while the window goes: the pass then
// reads on while the rest of the window is torn down.
class GateOpeningForm : public TForm1 {
public:
    GatedSource* Gate = nullptr;
    ~GateOpeningForm() override {
        if (Gate) Gate->Release();
    }
};

QProgressDialog* VisibleProgressDialog(const TForm1& form) {
    QProgressDialog* dialog = form.Pass().ProgressDialog();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

const QString kEarlierLines = QStringLiteral("earlier lines\n");

} // namespace

class PassTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void progressText_data();
    void progressText();
    void workerOutcomes();
    void progressDialogAndCancel();
    void passRunsToItsEnd();
    void closingTheWindowCancelsThePass_data();
    void closingTheWindowCancelsThePass();
    void deletingTheWindowDuringAPass_data();
    void deletingTheWindowDuringAPass();
    void destroyingTheWindowReleasesTheFile();

private:
    std::unique_ptr<TForm1> form_;
    ScriptedChooser chooser_;
    bool released_ = false;

    GatedSource* HoldGatedSource(std::size_t blocks, std::size_t freeReads, TForm1* form = nullptr) {
        auto source = std::make_unique<GatedSource>(blocks * kPassBlockBytes, freeReads);
        source->OnDestroy([this] { released_ = true; });
        GatedSource* held = source.get();
        (form ? form : form_.get())->HoldSourceFile(std::move(source));
        return held;
    }
};

void PassTest::init() {
    released_ = false;
    chooser_ = {};
    form_ = ShownForm();
    form_->OpenDialog1 = chooser_.Chooser();
    form_->OpenImageDialog1 = chooser_.Chooser();
}

void PassTest::cleanup() { form_.reset(); }

void PassTest::progressText_data() {
    QTest::addColumn<quint64>("done");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    constexpr quint64 GiB = 1ull << 30;
    QTest::newRow("nothing yet") << quint64(0) << quint64(4 * GiB) << 0.0 << "0 bytes of 4.0 GiB";
    QTest::newRow("bytes and KiB") << quint64(512) << quint64(1536) << 0.0 << "512 bytes of 1.5 KiB";
    constexpr quint64 MiB = 1ull << 20;
    // One unit family throughout, and the time left once a second has passed.
    QTest::newRow("MiB/s, seconds left") << 600 * MiB << 4 * GiB << 600 / 328.9
                                         << "600.0 MiB of 4.0 GiB, 328.9 MiB/s, 11 s left";
    QTest::newRow("GiB/s") << 2 * GiB << 4 * GiB << 2.0 << "2.0 GiB of 4.0 GiB, 1.0 GiB/s, 2 s left";
    QTest::newRow("under a second: no estimate") << 100 * MiB << 4 * GiB << 0.5 << "100.0 MiB of 4.0 GiB, 200.0 MiB/s";
    QTest::newRow("minutes left") << GiB << 100 * GiB << 10.0 << "1.0 GiB of 100.0 GiB, 102.4 MiB/s, 16 min 30 s left";
    QTest::newRow("hours left") << quint64(300) << MiB << 2.0 << "300 bytes of 1.0 MiB, 150 bytes/s, 1 h 57 min left";
    QTest::newRow("just under a unit") << quint64(1023) << quint64(1024) << 1.0
                                       << "1023 bytes of 1.0 KiB, 1023 bytes/s, 1 s left";
    QTest::newRow("done: nothing left to estimate") << 4 * GiB << 4 * GiB << 4.0 << "4.0 GiB of 4.0 GiB, 1.0 GiB/s";
    QTest::newRow("stream, no total") << 3 * MiB << quint64(0) << 2.0 << "3.0 MiB, 1.5 MiB/s";
}

void PassTest::progressText() {
    QFETCH(quint64, done);
    QFETCH(quint64, total);
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(PassProgressText(done, total, seconds), text);
}

// The worker alone, as the benchmark runs it: the outcome of a whole pass,
// of a failing one and of a stopped one, each handed over on the worker's
// own thread.
void PassTest::workerOutcomes() {
    const auto run = [](SourceFile& file, bool stopAtOnce) {
        PassWorker worker;
        PassOutcome outcome;
        std::thread::id ranOn;
        worker.Start(file, {0, 1ull << 20}, PassSettings{}, 0, [&](PassOutcome o) {
            outcome = std::move(o);
            ranOn = std::this_thread::get_id();
        });
        if (stopAtOnce) worker.RequestStop();
        worker.Join();
        if (ranOn == std::this_thread::get_id() || ranOn == std::thread::id()) qWarning("not on the worker's thread");
        return outcome;
    };

    MemorySource whole(std::vector<std::byte>(3, std::byte{0x41}));
    const PassOutcome done = run(whole, false);
    QVERIFY(done.Report && !done.Failure);
    QCOMPARE(done.Report->Sum, std::uint64_t{0xC3});

    MemorySource failing(std::vector<std::byte>(16));
    failing.FailReadsReaching(0);
    const PassOutcome failed = run(failing, false);
    QVERIFY(!failed.Report && failed.Failure);
    QVERIFY_THROWS_EXCEPTION(FileReadError, std::rethrow_exception(failed.Failure));

    // Asked to stop before the gate opens: it stops after the block it holds.
    GatedSource gated(4 * kPassBlockBytes, 0);
    PassWorker worker;
    PassOutcome stopped;
    worker.Start(gated, {0, 4 * kPassBlockBytes}, PassSettings{}, 0, [&](PassOutcome o) { stopped = std::move(o); });
    gated.WaitUntilHeld();
    worker.RequestStop();
    gated.Release();
    worker.Join();
    QVERIFY(stopped.Stopped());
    QCOMPARE(gated.Reads(), std::size_t{1});
}

void PassTest::progressDialogAndCancel() {
    constexpr int kBlocks = 16; // 4 MiB, of which 1 MiB passes the gate
    GatedSource* source = HoldGatedSource(kBlocks, 4);
    form_->Memo1->setPlainText(kEarlierLines);
    QSignalSpy shown(form_.get(), &TForm1::PassShown);

    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    // Calculate has returned and the pass runs on; its dialog waits for the
    // event loop, which has not run since.
    QVERIFY(form_->PassRunning());
    QVERIFY(!VisibleProgressDialog(*form_));
    source->WaitUntilHeld();

    // The window takes no clicks and no keys meanwhile, through the native
    // window as the system delivers them or straight at a control.
    QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, form_->Button1->mapTo(form_.get(), QPoint(40, 16)));
    QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {},
                      form_->Edit1->mapTo(form_.get(), form_->Edit1->rect().center()));
    QTest::keyClick(form_->windowHandle(), Qt::Key_1);
    QTest::keyClicks(form_->Edit1, "34");
    QCOMPARE(chooser_.PreviousPaths.size(), 0);
    QCOMPARE(form_->Edit1->text(), QStringLiteral("0"));

    QTRY_VERIFY_WITH_TIMEOUT(VisibleProgressDialog(*form_), kPatience);
    QProgressDialog* dialog = VisibleProgressDialog(*form_);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Vellomar"));
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(QApplication::activeModalWidget(), dialog);
    QCOMPARE(dialog->value(), 250);
    const auto label = dialog->findChild<QLabel*>();
    QVERIFY(label);
    const QRegularExpression progress(QStringLiteral("^Calculating the checksum\u2026\n1\\.0 MiB of 4\\.0 MiB, "
                                                     "[0-9.]+ (bytes|KiB|MiB|GiB|TiB)/s(, [0-9a-z ]+ left)?$"));
    QVERIFY2(progress.match(label->text()).hasMatch(), qPrintable(label->text()));

    auto* cancel = dialog->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    source->Release();
    QVERIFY(shown.wait(kPatience));

    // Cancelled: the result box keeps its lines, the pass stopped after the
    // block it held.
    QCOMPARE(form_->Memo1->toPlainText(), kEarlierLines);
    QCOMPARE(source->Reads(), std::size_t{5});
    QVERIFY(!VisibleProgressDialog(*form_));
    QVERIFY(form_->HeldFile());

    // The window takes input again, and its focus is where it was.
    QCOMPARE(form_->focusWidget(), form_->Button2);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(chooser_.PreviousPaths.size(), 1);
}

void PassTest::passRunsToItsEnd() {
    constexpr int kBlocks = 24;
    GatedSource* source = HoldGatedSource(kBlocks, 2);
    QSignalSpy shown(form_.get(), &TForm1::PassShown);
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    source->WaitUntilHeld();
    QTRY_VERIFY_WITH_TIMEOUT(VisibleProgressDialog(*form_), kPatience);
    QCOMPARE(VisibleProgressDialog(*form_)->value(), 1000 * 2 / kBlocks);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Result"));

    source->Release();
    QVERIFY(shown.wait(kPatience));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(source->Passes(), 1);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [00000000]=00 to [005FFFFF]=00\n00\n"));
    QVERIFY(!VisibleProgressDialog(*form_));
    QVERIFY(!form_->PassRunning());
}

void PassTest::closingTheWindowCancelsThePass_data() {
    QTest::addColumn<bool>("withDialog");
    QTest::newRow("before the dialog") << false;
    QTest::newRow("while the dialog is up") << true;
}

void PassTest::closingTheWindowCancelsThePass() {
    QFETCH(bool, withDialog);
    constexpr int kBlocks = 200;
    GatedSource* source = HoldGatedSource(kBlocks, 1);
    QSignalSpy shown(form_.get(), &TForm1::PassShown);
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    source->WaitUntilHeld();
    if (withDialog) QTRY_VERIFY_WITH_TIMEOUT(VisibleProgressDialog(*form_), kPatience);

    form_->close();
    source->Release();
    QVERIFY(shown.wait(kPatience));
    QVERIFY(!form_->isVisible());
    QVERIFY(source->Reads() < std::size_t{kBlocks});
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Result"));
    // The pass's thread is gone and the file is still held, until the window
    // itself is destroyed.
    QVERIFY(!released_);
    form_.reset();
    QVERIFY(released_);
}

void PassTest::deletingTheWindowDuringAPass_data() {
    QTest::addColumn<bool>("deleteOnClose");
    QTest::addColumn<bool>("withDialog");
    QTest::newRow("deleteLater, before the dialog") << false << false;
    QTest::newRow("deleteLater, dialog up") << false << true;
    QTest::newRow("close with WA_DeleteOnClose, before the dialog") << true << false;
    QTest::newRow("close with WA_DeleteOnClose, dialog up") << true << true;
}

// The window goes while its pass waits in a read. The read then ends, and
// the pass goes on reading the held file while the window is destroyed: the
// pass's thread must have ended before the file is released (under
// AddressSanitizer a read of the released file fails the test), and nothing
// of the pass may reach the destroyed window afterwards.
void PassTest::deletingTheWindowDuringAPass() {
    QFETCH(bool, deleteOnClose);
    QFETCH(bool, withDialog);
    form_.reset();
    auto* form = new GateOpeningForm;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->Gate = HoldGatedSource(1u << 16, 1, form); // 16 GiB: never read to its end here
    form->Edit2->setText(QStringLiteral("FFFFFFFF"));
    QPointer<TForm1> watched(form);
    int shown = 0;
    connect(form, &TForm1::PassShown, [&shown] { ++shown; });

    QTest::mouseClick(form->Button2, Qt::LeftButton);
    form->Gate->WaitUntilHeld();
    if (withDialog) QTRY_VERIFY_WITH_TIMEOUT(VisibleProgressDialog(*form), kPatience);
    if (deleteOnClose) {
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->close();
    } else {
        form->deleteLater();
    }
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), kPatience);
    QVERIFY(released_);
    // Anything the pass had still sent to the window went with it.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(shown, 0);
}

void PassTest::destroyingTheWindowReleasesTheFile() {
    HoldGatedSource(1, 2);
    QVERIFY(Calculate(*form_));
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Start from [00000000]=00 to [0003FFFF]=00\n00\n"));
    QVERIFY(!released_);
    form_.reset();
    QVERIFY(released_);
}

QTEST_MAIN(PassTest)
#include "PassTest.moc"
