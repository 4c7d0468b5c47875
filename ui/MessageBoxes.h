#pragma once

#include <QString>

#include <functional>

class QWidget;

// The plain message box: the application's title as caption, the text, a
// single "OK" button that Enter and Esc both press, no icon, centred on the
// screen. Modal; returns when the user has answered it. An informative text,
// when given, stands below the text and says more.
void ShowMessage(QWidget* parent, const QString& text, const QString& informative = {});

// The same box with its own caption, for Help > About.
void ShowAbout(QWidget* parent, const QString& caption, const QString& text);

// The report for a failure that no command handles (a file that cannot be
// opened or read): the application's title as caption, the error icon, the
// message as ErrorReportText gives it, and an "OK" button.
void ShowErrorReport(QWidget* parent, const QString& message);

// The message with a full stop appended when its last character comes after
// "." in character order, so that "...directory" ends in a full stop while
// "...!" and "...)" stay as they are.
QString ErrorReportText(const QString& message);

// Runs one command of the window. A failure escaping it is shown by
// ShowErrorReport, and the program goes on: the command simply ends there.
void RunReportingFailures(QWidget* parent, const std::function<void()>& command);
