#pragma once
// The knowledge-base browser's history without a window: the visited pages in order, the
// page shown, the address list and the addresses of the site's pages.
#include <QList>
#include <QString>
#include <QStringList>

struct TURLDataHolder {
    QString URL;
    QString Title;
};

// The site's pages, appended to its base address.
namespace KnowledgeBase {
inline constexpr char kIndex[] = "/articles/xml/";
inline constexpr char kLogin[] = "/admin";
inline constexpr char kSignUp[] = "/signup.php";
inline constexpr char kSuggestTip[] = "/suggest-tip.php";
inline constexpr char kSuggestArticle[] = "/suggest-article.php";
inline constexpr char kSuggestCategory[] = "/suggest-category.php";
inline constexpr char kContactUs[] = "/contact-us.php";
inline constexpr char kNewsletter[] = "/newsletter.php";
inline constexpr char kSearch[] = "/search.php?searchkeyword=";
// The settings value that overrides the base address, and its default.
inline constexpr char kRegBaseUrl[] = "KnowledgeBaseURL";
inline constexpr char kDefaultBaseUrl[] = "https://www.kestrumtech.com";

// The base address from the settings.
QString BaseUrl();
// The search page for a query, the query form-encoded: blanks as "+", other reserved and
// non-ASCII characters as %XX.
QString SearchUrl(const QString &base, const QString &query);
// Pages that never enter the history: blank pages, pictures, the excluded site and the
// advertising network.
bool IsExcluded(const QString &url);
} // namespace KnowledgeBase

class TBrowserHistory {
public:
    const QList<TURLDataHolder> &entries() const { return m_entries; }
    int index() const { return m_index; }
    // The first entry whose URL equals the text exactly, or -1.
    int FindHistoryIndex(const QString &url) const;

    // Before each navigation of the page: a known page becomes the current one, and a
    // navigation the window started moves its URL to the top of the address list. False
    // for an excluded URL (nothing changed).
    bool beforeNavigate(const QString &url, bool userNavigation);
    // After a load: a new page (title and URL both known, not excluded) drops the pages
    // after the current one and is appended. True when the caption should become the
    // title.
    bool downloadComplete(const QString &url, const QString &title);

    bool canGoBack() const { return !m_entries.isEmpty() && m_index > 0; }
    bool canGoForward() const { return !m_entries.isEmpty() && m_index < m_entries.size() - 1; }
    // The drop-down lists as entry indexes: the current page and the earlier ones, most
    // recent first; the current page and the later ones. Entries without a title are left
    // out.
    QList<int> backList() const;
    QList<int> forwardList() const;

    // The address box's list, most recent user navigation first.
    const QStringList &addresses() const { return m_addresses; }

private:
    QList<TURLDataHolder> m_entries;
    int m_index = -1;
    QStringList m_addresses;
};
