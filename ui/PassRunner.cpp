#include "PassRunner.h"

#include "AppTitle.h"
#include "InputBlock.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>

namespace {

constexpr int kProgressSteps = 1000;
constexpr std::chrono::milliseconds kProgressRefresh{50};

} // namespace

PassRunner::PassRunner(QWidget* window) : window_(window) {}

PassRunner::~PassRunner() {
    Cancel();
    if (worker_.joinable()) worker_.join();
}

void PassRunner::Cancel() {
    if (running_) cancelled_ = true;
}

std::optional<vellomar::ChecksumReport> PassRunner::Run(vellomar::SourceFile& file,
                                                        const vellomar::ChecksumRange& range,
                                                        vellomar::UnitWidth width) {
    cancelled_ = false;
    bytesDone_ = 0;
    bytesTotal_ = 0;
    running_ = true;
    const InputBlock block(window_);

    QEventLoop loop;
    std::atomic<bool> finished{false};
    std::optional<vellomar::ChecksumReport> report;
    std::exception_ptr failure;

    worker_ = std::thread([&] {
        try {
            report = vellomar::RunChecksumPass(file, range, vellomar::PassSettings{.Read = width, .Excluded = {}}, [this](std::uint64_t done, std::uint64_t total) {
                bytesDone_ = done;
                bytesTotal_ = total;
                return !cancelled_;
            });
        } catch (const vellomar::PassCancelled&) {
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    std::unique_ptr<QProgressDialog> dialog;
    QTimer refresh;
    refresh.setInterval(kProgressRefresh);
    QObject::connect(&refresh, &QTimer::timeout, &loop, [&] {
        const std::uint64_t total = bytesTotal_;
        if (dialog && total > 0)
            dialog->setValue(static_cast<int>(bytesDone_ * std::uint64_t{kProgressSteps} / total));
    });
    QTimer::singleShot(kProgressDialogDelay, &loop, [&] {
        if (finished || cancelled_) return;
        dialog = std::make_unique<QProgressDialog>(QStringLiteral("Calculating the checksum\u2026"),
                                                   QStringLiteral("Cancel"), 0, kProgressSteps, window_);
        dialog->setWindowTitle(QString::fromLatin1(kApplicationTitle));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        QObject::connect(dialog.get(), &QProgressDialog::canceled, &loop, [this] { Cancel(); });
        dialog->show();
        refresh.start();
    });

    loop.exec();
    // The loop also ends when the application quits; the pass is of no use
    // then, so it is stopped rather than awaited.
    if (!finished) cancelled_ = true;
    worker_.join();
    refresh.stop();
    dialog.reset();
    running_ = false;

    if (cancelled_) return std::nullopt;
    if (failure) std::rethrow_exception(failure);
    return report;
}
