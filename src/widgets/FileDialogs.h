#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every choice of a file goes through here, as every message box goes through MessageBoxes:
// one entry point, so that tests can install a responder that answers (and records) each
// request instead of a real dialog.
namespace FileDialogs {

enum class Purpose { Open, Save };

struct Request
{
    Purpose purpose = Purpose::Open;
    QString caption;
    // The file (or folder) the dialog starts from.
    QString initialPath;
    // Name filters, ";;" between them, e.g. "Text file (*.txt *.csv);;All files (*)".
    QString filter;
};

// Shows a modal file dialog and returns the chosen file's full path, or an empty string when
// the user cancelled. A save dialog asks before an existing file is replaced.
QString choose(const Request &request, QWidget *parent = nullptr);

QString openFileName(QWidget *parent, const QString &caption, const QString &initialPath, const QString &filter);
QString saveFileName(QWidget *parent, const QString &caption, const QString &initialPath, const QString &filter);

using Responder = std::function<QString(const Request &)>;
// An empty responder restores the real dialogs.
void setResponder(Responder responder);

} // namespace FileDialogs
