#pragma once

#include "vellomar/PassSettings.h"
#include "PassWorker.h"
#include "vellomar/RangeEntry.h"
#include "vellomar/SourceFile.h"
#include "WindowInputBlock.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>

class QAbstractButton;
class QProgressBar;
class QProgressDialog;
class QWidget;

// Runs the window's checksum passes on a PassWorker, one at a time. Start
// returns at once; the outcome comes back through Finished, on the window's
// thread, once the worker's thread has ended. While a pass runs, input to
// the window is blocked (WindowInputBlock); if it has not finished after
// kProgressDialogDelay, a progress dialog modal to the window shows how far
// it has come and offers Cancel.
class PassRunner : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kProgressDialogDelay{333};

    explicit PassRunner(QWidget* window);
    // Asks a running pass to stop and waits for its thread; Finished is not
    // emitted then.
    ~PassRunner() override;

    // Starts a pass over `file`, which must stay alive until Finished has
    // been emitted or the runner is destroyed. Only while no pass runs.
    // `after`, if given, runs on the worker's thread once the pass has its
    // report (PassWorker::Start), and the progress dialog then says
    // `afterLabel` and offers no Cancel: a step that has begun runs to its
    // end.
    void Start(vellomar::SourceFile& file, const vellomar::ChecksumRange& range, vellomar::PassSettings settings,
               vellomar::AfterPass after = {}, const QString& afterLabel = {});

    // Asks a running pass to stop after its current block; it then finishes
    // with neither report nor failure. Does nothing when no pass runs, nor
    // once the step after the pass has begun.
    void Cancel();

    // From Start until Finished has been emitted.
    bool Running() const { return running_; }

    // The progress dialog, once a pass has needed it; a child of the window,
    // which owns it.
    QProgressDialog* ProgressDialog() const { return dialog_; }

signals:
    void Finished(const vellomar::PassOutcome& outcome);

    // Emitted on the worker's thread; reaches Collect queued.
    void WorkerDone(const vellomar::PassOutcome& outcome);

private:
    void Collect(const vellomar::PassOutcome& outcome);
    void ShowProgress();
    void RefreshProgress();

    QWidget* window_;
    QProgressDialog* dialog_ = nullptr; // owned by the window, as its child
    QProgressBar* bar_ = nullptr;       // owned by the dialog
    QAbstractButton* cancel_ = nullptr; // owned by the dialog
    QString afterLabel_;
    QTimer showTimer_;
    QTimer refreshTimer_;
    std::unique_ptr<WindowInputBlock> inputBlock_;
    std::chrono::steady_clock::time_point started_;
    bool running_ = false;
    // Last, so destroyed first: the thread has ended before anything it
    // could reach goes.
    vellomar::PassWorker worker_;
};

// The dialog's progress line: bytes done of bytes in all and the rate, all in
// binary units, and the time left once a second has passed, e.g. "600.0 MiB
// of 4.0 GiB, 328.9 MiB/s, 11 s left". No total (nor time left) for a stream
// of unknown length (total 0); no rate before a measurable time has passed
// (seconds <= 0).
QString PassProgressText(std::uint64_t done, std::uint64_t total, double seconds);
