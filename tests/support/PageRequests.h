#pragma once

#include "support/TestHttpServer.h"

#include <QList>
#include <QStringList>

// The requests a check run made for partner pages: every request but those for a host's
// robots.txt, which a run asks for once per host beside the pages when it judges a link. Tests of
// the pages look at these; the robots.txt requests are tested on their own.
inline QList<RecordedRequest> pageRequests(const TestHttpServer &server)
{
    QList<RecordedRequest> pages = server.requests();
    pages.removeIf([](const RecordedRequest &request) { return request.path == QLatin1String("/robots.txt"); });
    return pages;
}

inline int pageRequestCount(const TestHttpServer &server)
{
    return int(pageRequests(server).size());
}

// The paths of the page requests, in the order the requests arrived.
inline QStringList requestedPaths(const TestHttpServer &server)
{
    QStringList paths;
    for (const RecordedRequest &request : pageRequests(server))
        paths << request.path;
    return paths;
}
