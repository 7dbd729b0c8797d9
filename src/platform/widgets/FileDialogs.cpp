/*
 * Asks the user for a file to open or save. If a responder has been installed, the request goes to
 * it and no dialog is shown; otherwise a modal QFileDialog is used. openFileName and saveFileName
 * only pack their arguments into a Request for choose.
 */
#include "FileDialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace {
// The responder is built on first use and stays empty until setResponder installs one; installing
// an empty one brings the real dialogs back.
FileDialogs::Responder &responder()
{
    static FileDialogs::Responder instance;
    return instance;
}
} // namespace

QString FileDialogs::choose(const Request &request, QWidget *parent)
{
    if (responder())
        return responder()(request);

    // With no parent given, the active window becomes the parent, and that window may be null.
    QFileDialog dialog(parent ? parent : QApplication::activeWindow(), request.caption, request.initialPath,
                       request.filter);
    dialog.setAcceptMode(request.purpose == Purpose::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Open accepts only an existing file, while Save accepts any name, including a new one.
    dialog.setFileMode(request.purpose == Purpose::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The file named in the box is preselected, so that OK alone keeps it.
    if (!request.initialPath.isEmpty())
        dialog.selectFile(request.initialPath);
    // Cancelling, or accepting with nothing selected, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString FileDialogs::openFileName(QWidget *parent, const QString &caption, const QString &initialPath,
                                  const QString &filter)
{
    return choose(Request{Purpose::Open, caption, initialPath, filter}, parent);
}

QString FileDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &initialPath,
                                  const QString &filter)
{
    return choose(Request{Purpose::Save, caption, initialPath, filter}, parent);
}

void FileDialogs::setResponder(Responder newResponder)
{
    responder() = std::move(newResponder);
}
