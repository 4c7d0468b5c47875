#include "PassRunner.h"

#include "AppTitle.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QProgressDialog>
#include <QWidget>

#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr int kProgressSteps = 1000;
constexpr std::chrono::milliseconds kProgressRefresh{100};

const QString kCalculating = QStringLiteral("Calculating the checksum\u2026");

// A size with one decimal in the largest unit of `base` it reaches.
QString Scaled(double value, double base, const std::array<const char*, 5>& units) {
    std::size_t unit = 0;
    while (value >= base && unit + 1 < units.size()) {
        value /= base;
        ++unit;
    }
    if (unit == 0) return QStringLiteral("%1 %2").arg(static_cast<qulonglong>(value)).arg(QLatin1String(units[0]));
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString BinarySize(std::uint64_t bytes) {
    return Scaled(static_cast<double>(bytes), 1024, {"bytes", "KiB", "MiB", "GiB", "TiB"});
}

QString BinaryRate(double bytesPerSecond) {
    return Scaled(bytesPerSecond, 1024, {"bytes/s", "KiB/s", "MiB/s", "GiB/s", "TiB/s"});
}

// How long the rest takes at the rate so far, rounded up: "12 s", "16 min
// 30 s", "1 h 57 min".
QString TimeLeft(double seconds) {
    const auto whole = static_cast<qulonglong>(std::ceil(seconds));
    if (whole < 60) return QStringLiteral("%1 s").arg(whole);
    if (whole < 3600) return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
    const qulonglong minutes = (whole + 59) / 60;
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

// The rate is measured from the start; the first second says too little
// about it for an estimate of the rest.
constexpr double kSecondsBeforeEstimate = 1.0;

} // namespace

QString PassProgressText(std::uint64_t done, std::uint64_t total, double seconds) {
    QString text = BinarySize(done);
    if (total > 0) text += QStringLiteral(" of ") + BinarySize(total);
    if (seconds > 0) text += QStringLiteral(", ") + BinaryRate(static_cast<double>(done) / seconds);
    if (seconds >= kSecondsBeforeEstimate && done > 0 && total > done)
        text += QStringLiteral(", ") +
                TimeLeft(static_cast<double>(total - done) * seconds / static_cast<double>(done)) +
                QStringLiteral(" left");
    return text;
}

PassRunner::PassRunner(QWidget* window) : window_(window) {
    connect(this, &PassRunner::WorkerDone, this, &PassRunner::Collect, Qt::QueuedConnection);
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(kProgressDialogDelay);
    connect(&showTimer_, &QTimer::timeout, this, &PassRunner::ShowProgress);
    refreshTimer_.setInterval(kProgressRefresh);
    connect(&refreshTimer_, &QTimer::timeout, this, &PassRunner::RefreshProgress);
}

PassRunner::~PassRunner() = default;

void PassRunner::Start(vellomar::SourceFile& file, const vellomar::ChecksumRange& range,
                       vellomar::PassSettings settings, vellomar::AfterPass after, const QString& afterLabel) {
    if (running_) return;
    running_ = true;
    afterLabel_ = afterLabel;
    inputBlock_ = std::make_unique<WindowInputBlock>(window_);
    started_ = std::chrono::steady_clock::now();
    showTimer_.start();
    // As many workers as pay for this file and range: one for small ranges,
    // images and files on rotating disks.
    worker_.Start(
        file, range, std::move(settings), 0, [this](vellomar::PassOutcome outcome) { emit WorkerDone(outcome); },
        std::move(after));
}

void PassRunner::Cancel() {
    if (!running_) return;
    showTimer_.stop();
    worker_.RequestStop();
}

void PassRunner::Collect(const vellomar::PassOutcome& outcome) {
    worker_.Join(); // its last act was to send this
    showTimer_.stop();
    refreshTimer_.stop();
    if (dialog_) dialog_->hide();
    inputBlock_.reset();
    running_ = false;
    emit Finished(outcome);
}

void PassRunner::ShowProgress() {
    if (!dialog_) {
        dialog_ = new QProgressDialog(window_);
        dialog_->setObjectName(QStringLiteral("ProgressDialog"));
        dialog_->setWindowTitle(QString::fromLatin1(kApplicationTitle));
        dialog_->setCancelButtonText(QStringLiteral("Cancel"));
        // The bar is set directly: QProgressDialog::setValue runs the event
        // loop itself while a modal dialog is up, and nothing here may run
        // the window's events from inside a handler.
        bar_ = new QProgressBar;
        bar_->setRange(0, kProgressSteps);
        dialog_->setBar(bar_);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        // Shown and hidden here alone: no timer of the dialog's own may show
        // it after a pass has ended.
        dialog_->reset();
        connect(dialog_, &QProgressDialog::canceled, this, &PassRunner::Cancel);
        cancel_ = dialog_->findChild<QAbstractButton*>();
    }
    bar_->setValue(0);
    RefreshProgress();
    dialog_->show();
    refreshTimer_.start();
}

void PassRunner::RefreshProgress() {
    if (!dialog_) return;
    const bool after = worker_.Counters().AfterPass;
    if (cancel_) cancel_->setEnabled(!after);
    if (after) {
        bar_->setValue(kProgressSteps);
        dialog_->setLabelText(afterLabel_);
        return;
    }
    const std::uint64_t done = worker_.Counters().Done;
    const std::uint64_t total = worker_.Counters().Total;
    if (total > 0) bar_->setValue(static_cast<int>(done * std::uint64_t{kProgressSteps} / total));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    dialog_->setLabelText(kCalculating + QLatin1Char('\n') + PassProgressText(done, total, seconds));
}
