/*
 * The fake's navigate records the URL, then acts like a followed link: the request, the new
 * address, then loadStarted.
 */
#include "shell/htmlview.h"

void THtmlViewFake::navigate(const QString &url)
{
    navigations << url;
    followLink(url);
}

void THtmlViewFake::followLink(const QString &url)
{
    emit navigationRequested(url);
    pageUrl = url;
    emit loadStarted();
}

void THtmlViewFake::setHtml(const QString &text, const QUrl &base)
{
    html = text;
    baseUrl = base;
}
