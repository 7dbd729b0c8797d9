#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Lets a later start of a program hand over to the instance that is already running: the running
// instance listens on a local socket, and a start that finds the instance lock held asks it there
// to show itself, then ends. The socket lives beside the instance lock, in the user's own runtime
// folder, and only the user may connect to it.
//
// The exchange is one fixed request line and one fixed answer line; anything else is dropped
// unanswered, so a peer can do no more than ask for the window.
class InstanceActivation : public QObject
{
    Q_OBJECT

public:
    // `socketPath`: the socket's file; the running instance listens there, later starts call it.
    explicit InstanceActivation(QString socketPath, QObject *parent = nullptr);
    ~InstanceActivation() override;

    // The running instance starts listening. `replaceStale`: whatever has the socket's name (a
    // socket left by an instance that died) is replaced; only the holder of the instance lock may
    // do that. Otherwise a name already taken is left alone. False, with problem() saying why,
    // when it cannot listen.
    bool listen(bool replaceStale);
    // The running instance has no window to show (a check run from the command line): later
    // starts are answered that it is busy, and activationRequested is not emitted.
    void setBusy(bool busy) { m_busy = busy; }
    bool isListening() const;
    QString socketPath() const { return m_path; }
    QString problem() const { return m_problem; }

    // A later start: asks the running instance to show itself and waits up to `timeoutMs` for it
    // to say it has. The instance may be starting still: a socket that is not there yet is tried
    // again until the time is up. False, with `problem` saying why, when no instance answered.
    static bool requestActivation(const QString &socketPath, int timeoutMs, QString *problem = nullptr);

    // The same request, telling a busy instance (setBusy) from one that could not be reached.
    enum class Reply { Activated, Busy, NoAnswer };
    static Reply askForActivation(const QString &socketPath, int timeoutMs, QString *problem = nullptr);

signals:
    // A later start asked for the window. Handlers run before the answer goes back.
    void activationRequested();

private:
    void answer();

    QString m_path;
    QString m_problem;
    QLocalServer *m_server = nullptr;
    bool m_busy = false;
};
