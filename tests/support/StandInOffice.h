#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

// A stand-in for the office suite's launcher, put first on PATH for as long as it lives. Like
// the real launcher it starts a worker process that does not end with it (the real one starts
// soffice.bin), so only killing the whole process group ends both. Every process it starts
// carries a mark in its environment, by which the test finds what is left of it.
class StandInOffice
{
public:
    enum class Mode {
        Hang, // never finishes
        Convert, // writes the converted file (a copy of `result`) and exits, its worker left running
    };

    explicit StandInOffice(Mode mode, const QString &result = {})
    {
        const QByteArray mark = QFile::encodeName(m_bin.path());
        QByteArray script = "#!/bin/sh\n"
                            "export PELLWICK_STAND_IN_OFFICE='"
            + mark
            + "'\n"
              "for argument in \"$@\"; do\n"
              "    case \"$argument\" in\n"
              "    -env:UserInstallation=file://*) mkdir -p \"${argument#-env:UserInstallation=file://}\" ;;\n"
              "    esac\n"
              "done\n"
              "sh -c 'while :; do sleep 1; done' &\n";
        if (mode == Mode::Hang) {
            script += "while :; do sleep 1; done\n";
        } else {
            // --convert-to FILTER --outdir DIR INPUT: the output is named after the input.
            script += "while [ $# -gt 0 ]; do\n"
                      "    case \"$1\" in\n"
                      "    --convert-to) extension=${2%%:*}; shift ;;\n"
                      "    --outdir) outdir=$2; shift ;;\n"
                      "    *) input=$1 ;;\n"
                      "    esac\n"
                      "    shift\n"
                      "done\n"
                      "base=${input##*/}\n"
                      "mkdir -p \"$outdir\"\n"
                      "cp '"
                + QFile::encodeName(result)
                + "' \"$outdir/${base%.*}.$extension\"\n"
                  "exit 0\n";
        }
        QFile file(QDir(m_bin.path()).filePath(QStringLiteral("soffice")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(script);
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", mark + ':' + m_oldPath);
    }

    ~StandInOffice()
    {
        qputenv("PATH", m_oldPath);
        // Whatever a failed test left running goes too.
        for (int pid : processes())
            ::kill(pid, SIGKILL);
    }

    StandInOffice(const StandInOffice &) = delete;
    StandInOffice &operator=(const StandInOffice &) = delete;

    // The live processes (zombies aside) that the stand-in started, itself included.
    QList<int> processes() const
    {
        const QByteArray mark = "PELLWICK_STAND_IN_OFFICE=" + QFile::encodeName(m_bin.path());
        QList<int> found;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool number = false;
            const int pid = entry.toInt(&number);
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0 || line.mid(close + 2, 1) == "Z")
                continue;
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!environment.open(QIODevice::ReadOnly))
                continue;
            if (environment.readAll().split('\0').contains(mark))
                found.append(pid);
        }
        return found;
    }

private:
    QTemporaryDir m_bin;
    QByteArray m_oldPath;
};
