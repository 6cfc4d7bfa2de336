/*
 * Builds the knowledge-base addresses and keeps the browser history: beforeNavigate and
 * downloadComplete run around each load, the first moving the current index onto a known page, the
 * second appending a new page after dropping the later ones.
 */
#include "kbhistory.h"

#include "common/registry.h"

#include <QUrl>

namespace KnowledgeBase {
namespace {
constexpr char kExcludedHost[] = "www.google-analytics.com";
constexpr char kAdNetwork[] = "doubleclick";
} // namespace

QString BaseUrl()
{
    return ReadUserRegString(QString::fromLatin1(kRegBaseUrl), QString::fromLatin1(kDefaultBaseUrl));
}

QString SearchUrl(const QString &base, const QString &query)
{
    // Unreserved characters stay, blanks become "+", everything else is percent-encoded.
    QByteArray encoded = QUrl::toPercentEncoding(query, " ");
    encoded.replace(' ', '+');
    return base + QLatin1String(kSearch) + QString::fromLatin1(encoded);
}

bool IsExcluded(const QString &url)
{
    // Matched as substrings, case-sensitively, so a URL holding ".gif" anywhere, even in its
    // query, is excluded.
    for (const char *pattern : {"about:blank", ".gif", kExcludedHost, kAdNetwork})
        if (url.contains(QLatin1String(pattern), Qt::CaseSensitive))
            return true;
    return false;
}
} // namespace KnowledgeBase

int TBrowserHistory::FindHistoryIndex(const QString &url) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].URL == url)
            return i;
    return -1;
}

bool TBrowserHistory::beforeNavigate(const QString &url, bool userNavigation)
{
    if (KnowledgeBase::IsExcluded(url))
        return false;
    const int found = FindHistoryIndex(url);
    if (found >= 0)
        m_index = found;
    if (userNavigation) {
        m_addresses.removeAll(url);
        m_addresses.prepend(url);
    }
    return true;
}

bool TBrowserHistory::downloadComplete(const QString &url, const QString &title)
{
    if (url.isEmpty() || title.isEmpty() || KnowledgeBase::IsExcluded(url))
        return false;
    if (FindHistoryIndex(url) < 0) {
        // With entries A, B, C and index 0 after going back, a new page D erases B and C, leaving
        // A, D with index 1.
        if (m_index >= 0 && m_index < m_entries.size() - 1)
            m_entries.erase(m_entries.begin() + m_index + 1, m_entries.end());
        m_entries.append({url, title});
        m_index = m_entries.size() - 1;
    }
    return true;
}

QList<int> TBrowserHistory::backList() const
{
    QList<int> list;
    // Walks down from the current index, so the current page heads the list; with index -1 the
    // loop does not run.
    for (int i = m_index; i >= 0 && i < m_entries.size(); --i)
        if (!m_entries[i].Title.isEmpty())
            list << i;
    return list;
}

QList<int> TBrowserHistory::forwardList() const
{
    QList<int> list;
    if (m_index < 0)
        return list;
    for (int i = m_index; i < m_entries.size(); ++i)
        if (!m_entries[i].Title.isEmpty())
            list << i;
    return list;
}
