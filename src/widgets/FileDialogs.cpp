#include "FileDialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

FileDialogs::Responder &responder()
{
    static FileDialogs::Responder instance;
    return instance;
}

// Icons and type names from the file's name alone. The toolkit's own provider reads the first
// bytes of every file it lists to find its type (and a desktop's icon service does the same): in
// the folder of an open database that is an open and a close of the database's files, which
// releases the locks the database library holds on them. Naming is enough for a file chooser.
class NameOnlyIconProvider : public QAbstractFileIconProvider
{
public:
    NameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isDir())
            return icon(Folder);
        const QMimeType type = typeByName(info);
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
        return icon.isNull() ? QAbstractFileIconProvider::icon(File) : icon;
    }

    QString type(const QFileInfo &info) const override
    {
        // Folders, drives and links are told from the file system's entry, which opens nothing.
        if (!info.isFile())
            return QAbstractFileIconProvider::type(info);
        const QMimeType type = typeByName(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    QMimeType typeByName(const QFileInfo &info) const
    {
        const QList<QMimeType> types = m_types.mimeTypesForFileName(info.fileName());
        return types.isEmpty() ? m_types.mimeTypeForName(QStringLiteral("application/octet-stream"))
                               : types.constFirst();
    }

    QMimeDatabase m_types;
};

} // namespace

QString FileDialogs::choose(const Request &request, QWidget *parent)
{
    if (responder())
        return responder()(request);

    // Declared first, so that it outlives the dialog that uses it.
    NameOnlyIconProvider icons;
    // The dialog is made without its starting place: a file named there would be looked at by the
    // toolkit's own provider before this one could be set.
    QFileDialog dialog(parent ? parent : QApplication::activeWindow(), request.caption, QString(), request.filter);
    // The desktop's own chooser would list the folder with its own content sniffing, out of reach.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog.setIconProvider(&icons);
    if (!request.initialPath.isEmpty()) {
        const QFileInfo initial(request.initialPath);
        dialog.setDirectory(initial.isDir() ? initial.absoluteFilePath() : initial.absolutePath());
    }
    dialog.setAcceptMode(request.purpose == Purpose::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.purpose == Purpose::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The file named in the box is preselected, so that OK alone keeps it.
    if (!request.initialPath.isEmpty())
        dialog.selectFile(request.initialPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString FileDialogs::openFileName(
    QWidget *parent, const QString &caption, const QString &initialPath, const QString &filter)
{
    return choose(Request{Purpose::Open, caption, initialPath, filter}, parent);
}

QString FileDialogs::saveFileName(
    QWidget *parent, const QString &caption, const QString &initialPath, const QString &filter)
{
    return choose(Request{Purpose::Save, caption, initialPath, filter}, parent);
}

void FileDialogs::setResponder(Responder newResponder)
{
    responder() = std::move(newResponder);
}
