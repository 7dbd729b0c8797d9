// Time of fetching many small pages in a row with one HTTP client set up as for partner pages,
// from the local test server: the cost per page of the client and the server, without a network.
//
// Run: bench_fetch [pages]   (default 1000). Prints the total and the milliseconds per page.

#include "core/check/PageClient.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    TestHttpServer server;
    if (!server.isListening())
        return 1;
    const QByteArray body = "<html><body>" + QByteArray(4000, 'x')
        + "<a href=\"http://www.mysite.example.com\">My Site</a></body></html>";
    for (int i = 0; i < pages; ++i)
        server.setRoute(QStringLiteral("/p%1.htm").arg(i), 200, body);

    const auto client = makePageClient();
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    for (int i = 0; i < pages; ++i)
        bytes += client->get(QStringLiteral("http://www.%1/p%2.htm").arg(server.hostAndPort()).arg(i)).body.size();
    const double ms = double(timer.nsecsElapsed()) / 1e6;

    std::printf("%d pages, %lld bytes, via http://www.localhost: %.0f ms in all, %.3f ms per page\n", pages,
        static_cast<long long>(bytes), ms, ms / pages);
    return server.requestCount() == pages ? 0 : 1;
}
