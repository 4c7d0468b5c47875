#pragma once

#include "ChecksumPass.h"
#include "RangeEntry.h"
#include "SourceFile.h"
#include "UnitWidth.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

class QWidget;

// Runs one checksum pass on a worker thread so that the window keeps
// painting. While it runs, input to the window is blocked, so no second
// command can start; if it has not finished after kProgressDialogDelay a
// modal progress dialog shows how far it has come and offers Cancel.
class PassRunner {
public:
    static constexpr std::chrono::milliseconds kProgressDialogDelay{333};

    explicit PassRunner(QWidget* window);
    // Cancels a pass still running and waits for its thread.
    ~PassRunner();
    PassRunner(const PassRunner&) = delete;
    PassRunner& operator=(const PassRunner&) = delete;

    // Returns the report of the completed pass, or nothing if it was
    // cancelled (by the dialog, by Cancel(), or because the application is
    // quitting). A failure of the pass (FileReadError) is rethrown here, on
    // the calling thread. `file` is used by the worker until this returns.
    std::optional<vellomar::ChecksumReport> Run(vellomar::SourceFile& file, const vellomar::ChecksumRange& range,
                                                vellomar::UnitWidth width);

    // Asks a running pass to stop after its current block; does nothing when
    // no pass runs. Safe from any thread.
    void Cancel();

    bool Running() const { return running_; }

private:
    QPointer<QWidget> window_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<std::uint64_t> bytesDone_{0};
    std::atomic<std::uint64_t> bytesTotal_{0};
};
