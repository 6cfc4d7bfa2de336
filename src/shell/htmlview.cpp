#include "shell/htmlview.h"

void THtmlViewFake::navigate(const QString &url)
{
    navigations << url;
}

void THtmlViewFake::setHtml(const QString &text, const QUrl &base)
{
    html = text;
    baseUrl = base;
}
