/*
 * Finds an office suite's command-line program on the search path and uses it to turn a .doc file
 * into a .docx inside a temporary directory the caller owns. The document is first copied under a
 * fixed name, and the converter then runs headless with its own profile and a time limit. Success
 * is judged by the expected output file appearing. Each way of failing fills in the FormatError
 * and returns an empty path.
 */
#include "DocConverter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace DocConverter {

QString converterProgram()
{
    // The first name in the list that resolves to a program wins, so the second is looked for only
    // when the first is absent.
    for (const QString &name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString convertToDocx(const QString &docFile, const QTemporaryDir &workDir, FormatError &error)
{
    const QString program = converterProgram();
    if (program.isEmpty()) {
        error = FormatError::make(FormatError::Kind::MissingTool, docFile,
                                  QStringLiteral("Reading a Word 97-2003 document (.doc) needs LibreOffice, which is not "
                                                 "installed. Install LibreOffice, or open the document in a word processor "
                                                 "and save it as a Word document (.docx)."));
        return {};
    }
    const QDir dir(workDir.path());
    // The source is copied under a plain name: the converter names its output after its input,
    // and a name of the user's could hold characters it treats as options or paths.
    const QString input = dir.filePath(QStringLiteral("source.doc"));
    if (!QFile::copy(docFile, input)) {
        error = FormatError::make(FormatError::Kind::CannotOpen, docFile, QStringLiteral("The document cannot be read."));
        return {};
    }
    const QString outDir = dir.filePath(QStringLiteral("out"));
    dir.mkpath(outDir);
    // The profile location is passed to the converter as a file URL; like the copy and the output,
    // it lies inside the work directory.
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME is pointed at the work directory as well, alongside the profile option.
    environment.insert(QStringLiteral("HOME"), workDir.path());
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                            QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("docx"),
                            QStringLiteral("--outdir"), outDir, input});
    // The converter gets ten seconds to start; a program that cannot be run at all is reported as
    // the tool missing.
    if (!process.waitForStarted(10000)) {
        error = FormatError::make(FormatError::Kind::MissingTool, docFile,
                                  QStringLiteral("LibreOffice could not be started to read the document."));
        return {};
    }
    // On reaching the time limit the converter is killed and given five more seconds to exit
    // before the error is returned; with TimeLimitMs at 60000 the message says 60 seconds.
    if (!process.waitForFinished(TimeLimitMs)) {
        process.kill();
        process.waitForFinished(5000);
        error = FormatError::make(FormatError::Kind::Malformed, docFile,
                                  QStringLiteral("LibreOffice did not finish converting the document within %1 seconds.")
                                      .arg(TimeLimitMs / 1000));
        return {};
    }
    // The converter names its output after its input, so source.doc gives source.docx in the out
    // directory.
    const QString output = QDir(outDir).filePath(QStringLiteral("source.docx"));
    // A crash and a normal exit that produced no file both count as an unreadable document.
    if (process.exitStatus() != QProcess::NormalExit || !QFileInfo(output).isFile()) {
        error = FormatError::make(FormatError::Kind::Malformed, docFile,
                                  QStringLiteral("LibreOffice could not read the document; it may be damaged or not a Word document."));
        return {};
    }
    // The path lies inside workDir and can be used only while that directory exists.
    return output;
}

} // namespace DocConverter
