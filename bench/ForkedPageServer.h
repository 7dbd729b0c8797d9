#pragma once

#include "support/TestHttpServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A partner page and its host's robots.txt, served by a child process, so that what the server
// keeps of its requests (the test server keeps every one: a few hundred megabytes over several
// runs of 100,000 sites) and the time it takes stay out of the benchmark's process. Every host
// name that leads to the loopback address gets the same answers: a page of a few kilobytes with
// the user's link, and a robots.txt with a few rules that allow it.
//
// Start it before anything else is made (no thread, no QCoreApplication yet): it forks.
class ForkedPageServer
{
public:
    static constexpr const char *PagePath = "/links.htm";
    static constexpr const char *RobotsPath = "/robots.txt";
    static constexpr const char *UsersLink = "<a href=\"http://www.mysite.example.com\">My Site</a>";

    ForkedPageServer() = default;
    ForkedPageServer(const ForkedPageServer &) = delete;
    ForkedPageServer &operator=(const ForkedPageServer &) = delete;

    // Stops the server and waits for it.
    ~ForkedPageServer()
    {
        if (m_pid <= 0)
            return;
        close(m_commands);
        close(m_answers);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }

    // Forks the server and waits until it listens; false when it could not.
    bool start()
    {
        int toServer[2];
        int fromServer[2];
        if (pipe(toServer) != 0 || pipe(fromServer) != 0)
            return false;
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            close(toServer[1]);
            close(fromServer[0]);
            _exit(serve(toServer[0], fromServer[1]));
        }
        close(toServer[0]);
        close(fromServer[1]);
        m_commands = toServer[1];
        m_answers = fromServer[0];
        return read(m_answers, &m_port, sizeof m_port) == sizeof m_port && m_port != 0;
    }

    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }

    // The requests for a robots.txt since the last call; -1 when the server does not answer.
    int robotsRequests() const
    {
        int count = -1;
        const char ask = 'r';
        if (write(m_commands, &ask, 1) != 1 || read(m_answers, &count, sizeof count) != sizeof count)
            return -1;
        return count;
    }

private:
    // The server's side: serves until the benchmark closes its end of the pipe. Each byte the
    // benchmark sends asks for the number of robots.txt requests since the last ask, answered as
    // an int. The server runs on a thread of its own; this one only answers.
    static int serve(int commands, int answers)
    {
        int argc = 1;
        char name[] = "bench_page_server";
        char *argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        TestHttpServer server;
        const QByteArray body = "<html><head><title>Partners</title></head><body>\r\n" + QByteArray(4000, ' ')
            + UsersLink + "\r\n</body></html>\r\n";
        server.setRoute(QString::fromLatin1(PagePath), 200, body);
        server.setRoute(QString::fromLatin1(RobotsPath), 200,
            "User-agent: *\nDisallow: /private/\nAllow: /links.htm\n\nUser-agent: Googlebot\nDisallow: /cgi-bin/\n",
            "text/plain");
        const int port = server.isListening() ? server.port() : 0;
        if (write(answers, &port, sizeof port) != sizeof port || port == 0)
            return 1;
        // The count is exact, with nothing cleared while requests come.
        int counted = 0;
        for (;;) {
            char command = 0;
            if (read(commands, &command, 1) != 1)
                return 0;
            const int total = server.requestCount(QString::fromLatin1(RobotsPath));
            const int since = total - counted;
            counted = total;
            if (write(answers, &since, sizeof since) != sizeof since)
                return 1;
        }
    }

    pid_t m_pid = -1;
    int m_commands = -1;
    int m_answers = -1;
    int m_port = 0;
};
