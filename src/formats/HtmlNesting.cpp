#include "HtmlNesting.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <gumbo.h>
#include <initializer_list>
#include <vector>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isOneOf(int tag, std::initializer_list<GumboTag> tags)
{
    return std::find(tags.begin(), tags.end(), GumboTag(tag)) != tags.end();
}

bool isVoid(int tag)
{
    return isOneOf(tag,
        {GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR, GUMBO_TAG_COL,
            GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR, GUMBO_TAG_IMAGE, GUMBO_TAG_IMG, GUMBO_TAG_INPUT,
            GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK, GUMBO_TAG_META, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,
            GUMBO_TAG_WBR, GUMBO_TAG_MENUITEM});
}

// Elements whose content is text to the tokenizer, up to their own end tag.
bool holdsText(int tag)
{
    return isOneOf(tag,
        {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES,
            GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE});
}

// Elements that bound the search for an open element an end tag names ("in scope").
bool boundsScope(int tag)
{
    return isOneOf(tag,
        {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD, GUMBO_TAG_TH,
            GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC,
            GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT, GUMBO_TAG_ANNOTATION_XML});
}

// Elements an end tag of an ordinary element does not close past.
bool isSpecial(int tag)
{
    return boundsScope(tag)
        || isOneOf(tag,
            {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BUTTON,
                GUMBO_TAG_CENTER, GUMBO_TAG_COLGROUP, GUMBO_TAG_DD, GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV,
                GUMBO_TAG_DL, GUMBO_TAG_DT, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
                GUMBO_TAG_FOOTER, GUMBO_TAG_FORM, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5,
                GUMBO_TAG_H6, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_LI, GUMBO_TAG_LISTING, GUMBO_TAG_MAIN,
                GUMBO_TAG_MENU, GUMBO_TAG_NAV, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PRE,
                GUMBO_TAG_SECTION, GUMBO_TAG_SELECT, GUMBO_TAG_SUMMARY, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT,
                GUMBO_TAG_THEAD, GUMBO_TAG_TR, GUMBO_TAG_UL});
}

// Start tags that close an open paragraph.
bool closesParagraph(int tag)
{
    return isOneOf(tag,
        {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
            GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION,
            GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_MAIN, GUMBO_TAG_MENU,
            GUMBO_TAG_NAV, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY, GUMBO_TAG_UL, GUMBO_TAG_H1,
            GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_PRE, GUMBO_TAG_LISTING,
            GUMBO_TAG_FORM, GUMBO_TAG_LI, GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_XMP});
}

bool isHeading(int tag)
{
    return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6;
}

bool isTableSection(int tag)
{
    return tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TFOOT;
}

// Start tags that leave SVG or MathML content for HTML.
bool breaksOutOfForeign(int tag)
{
    return isHeading(tag)
        || isOneOf(tag,
            {GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY, GUMBO_TAG_BR, GUMBO_TAG_CENTER,
                GUMBO_TAG_CODE, GUMBO_TAG_DD, GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_DT, GUMBO_TAG_EM, GUMBO_TAG_EMBED,
                GUMBO_TAG_HEAD, GUMBO_TAG_HR, GUMBO_TAG_I, GUMBO_TAG_IMG, GUMBO_TAG_LI, GUMBO_TAG_LISTING,
                GUMBO_TAG_MENU, GUMBO_TAG_META, GUMBO_TAG_NOBR, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PRE,
                GUMBO_TAG_RUBY, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_SPAN, GUMBO_TAG_STRONG, GUMBO_TAG_STRIKE,
                GUMBO_TAG_SUB, GUMBO_TAG_SUP, GUMBO_TAG_TABLE, GUMBO_TAG_TT, GUMBO_TAG_U, GUMBO_TAG_UL, GUMBO_TAG_VAR,
                GUMBO_TAG_FONT});
}

// The stack of open elements, as a tree builder keeps it, with the position of the latest open
// element of each name so that every question the rules ask is answered without a search.
class OpenElements
{
public:
    int depth() const { return int(m_stack.size()); }
    int top() const { return m_stack.empty() ? -1 : m_stack.back(); }
    bool inForeign() const { return !m_foreignRoots.empty(); }

    // The position of the latest open element of this name; -1 when none is open.
    int latest(int tag) const
    {
        return size_t(tag) < m_latest.size() && !m_latest[size_t(tag)].empty() ? m_latest[size_t(tag)].back() : -1;
    }
    int latestOf(std::initializer_list<GumboTag> tags) const
    {
        int position = -1;
        for (const GumboTag tag : tags)
            position = std::max(position, latest(tag));
        return position;
    }
    int latestHeading() const
    {
        return latestOf({GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
    }
    int latestBoundary() const { return m_boundaries.empty() ? -1 : m_boundaries.back(); }
    int latestSpecial() const { return m_specials.empty() ? -1 : m_specials.back(); }
    int foreignRoot() const { return m_foreignRoots.back(); }

    // The open element at `position` when nothing above it bounds the search for it, else -1;
    // `alsoBounding` adds elements that bound this one search (a button for a paragraph).
    int inScope(int position, std::initializer_list<GumboTag> alsoBounding = {}) const
    {
        if (position < 0 || latestBoundary() > position)
            return -1;
        for (const GumboTag tag : alsoBounding)
            if (latest(tag) > position)
                return -1;
        return position;
    }
    // The same within a table: only a table or a template bounds the search.
    int inTableScope(int position) const
    {
        return position >= 0 && position >= latestOf({GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE}) ? position : -1;
    }

    void push(int tag)
    {
        const int position = depth();
        if (size_t(tag) >= m_latest.size())
            m_latest.resize(size_t(tag) + 1);
        m_latest[size_t(tag)].push_back(position);
        m_stack.push_back(tag);
        if (boundsScope(tag))
            m_boundaries.push_back(position);
        if (isSpecial(tag))
            m_specials.push_back(position);
        if ((tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) && m_foreignRoots.empty())
            m_foreignRoots.push_back(position);
    }
    // Closes the element at `position` and everything opened inside it.
    void closeFrom(int position)
    {
        while (position >= 0 && depth() > position) {
            const int tag = m_stack.back();
            const int at = depth() - 1;
            m_stack.pop_back();
            m_latest[size_t(tag)].pop_back();
            if (!m_boundaries.empty() && m_boundaries.back() == at)
                m_boundaries.pop_back();
            if (!m_specials.empty() && m_specials.back() == at)
                m_specials.pop_back();
            if (!m_foreignRoots.empty() && m_foreignRoots.back() == at)
                m_foreignRoots.pop_back();
        }
    }
    void closeTop() { closeFrom(depth() - 1); }

private:
    std::vector<int> m_stack;
    std::vector<std::vector<int>> m_latest;
    std::vector<int> m_boundaries;
    std::vector<int> m_specials;
    std::vector<int> m_foreignRoots;
};

class Scan
{
public:
    Scan(const QByteArray &page, int limit) :
        m_p(page.constData()),
        m_end(page.constData() + page.size()),
        m_limit(limit)
    { }

    HtmlNesting::Shape run()
    {
        // <html> and <body> are always there and never repeat.
        constexpr int Implied = 2;
        while (m_p < m_end && m_deepest + Implied <= m_limit) {
            const char *open = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
            m_texts += (open ? open : m_end) > m_p;
            if (!open)
                break;
            m_p = open + 1;
            if (!readTag())
                break;
        }
        return {std::min(m_deepest + Implied, m_limit + 1), m_elements + Implied, m_texts};
    }

private:
    bool startsWith(const char *text) const
    {
        const size_t length = std::strlen(text);
        return size_t(m_end - m_p) >= length && std::memcmp(m_p, text, length) == 0;
    }
    // Moves past the next `text`; false at the end of the page.
    bool skipPast(const char *text)
    {
        const size_t length = std::strlen(text);
        for (const char *at = m_p; size_t(m_end - at) >= length; ++at) {
            at = static_cast<const char *>(std::memchr(at, text[0], size_t(m_end - at)));
            if (!at || size_t(m_end - at) < length)
                break;
            if (std::memcmp(at, text, length) == 0) {
                m_p = at + length;
                return true;
            }
        }
        m_p = m_end;
        return false;
    }

    int tagId(const char *name, size_t length)
    {
        const GumboTag known = gumbo_tagn_enum(name, unsigned(length));
        if (known != GUMBO_TAG_UNKNOWN)
            return known;
        const QByteArray lower = QByteArray(name, qsizetype(length)).toLower();
        const auto found = m_otherTags.constFind(lower);
        if (found != m_otherTags.cend())
            return *found;
        const int id = GUMBO_TAG_LAST + 1 + int(m_otherTags.size());
        m_otherTags.insert(lower, id);
        return id;
    }

    // After "<": one tag, comment or piece of text. False at the end of the page.
    bool readTag()
    {
        if (m_p >= m_end)
            return false;
        if (startsWith("!--")) {
            m_p += 3;
            if (startsWith(">") || startsWith("->"))
                return true;
            return skipPast("-->");
        }
        if (*m_p == '!' || *m_p == '?')
            return skipPast(">");
        const bool end = *m_p == '/';
        if (end) {
            ++m_p;
            if (m_p < m_end && !isLetter(*m_p))
                return skipPast(">");
        }
        if (m_p >= m_end || !isLetter(*m_p))
            return true; // a "<" in text
        const char *name = m_p;
        while (m_p < m_end && !isSpace(*m_p) && *m_p != '/' && *m_p != '>')
            ++m_p;
        const size_t nameLength = size_t(m_p - name);
        const int id = tagId(name, nameLength);
        bool selfClosing = false;
        if (!attributes(selfClosing))
            return false; // a tag cut off by the end of the page is no tag
        if (end) {
            endTag(id);
            return true;
        }
        if (id == GUMBO_TAG_PLAINTEXT && !m_open.inForeign())
            return false; // the rest of the page is text
        startTag(id, selfClosing);
        if (holdsText(id) && !m_open.inForeign())
            return skipText(name, nameLength);
        return true;
    }

    // Moves past a tag's attributes and its ">"; false at the end of the page.
    bool attributes(bool &selfClosing)
    {
        while (m_p < m_end) {
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            if (m_p >= m_end)
                return false;
            if (*m_p == '>') {
                ++m_p;
                return true;
            }
            if (*m_p == '/') {
                ++m_p;
                if (m_p < m_end && *m_p == '>') {
                    selfClosing = true;
                    ++m_p;
                    return true;
                }
                continue;
            }
            ++m_p; // a name's first character may be anything, "=" included
            while (m_p < m_end && !isSpace(*m_p) && *m_p != '/' && *m_p != '>' && *m_p != '=')
                ++m_p;
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            if (m_p >= m_end || *m_p != '=')
                continue;
            ++m_p;
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            if (m_p < m_end && (*m_p == '"' || *m_p == '\'')) {
                const char quote = *m_p++;
                const char *close = static_cast<const char *>(std::memchr(m_p, quote, size_t(m_end - m_p)));
                if (!close)
                    return false;
                m_p = close + 1;
            } else {
                while (m_p < m_end && !isSpace(*m_p) && *m_p != '>')
                    ++m_p;
            }
        }
        return false;
    }

    // Moves past the text of an element such as <script> and its end tag.
    bool skipText(const char *name, size_t length)
    {
        const QByteArray wanted = "</" + QByteArray(name, qsizetype(length)).toLower();
        while (skipPast("<")) {
            --m_p;
            if (size_t(m_end - m_p) > size_t(wanted.size())
                && qstrnicmp(m_p, wanted.constData(), size_t(wanted.size())) == 0) {
                const char after = m_p[wanted.size()];
                if (isSpace(after) || after == '/' || after == '>') {
                    m_p += wanted.size();
                    bool ignored = false;
                    return attributes(ignored);
                }
            }
            ++m_p;
        }
        return false;
    }

    void open(int tag)
    {
        ++m_elements;
        m_open.push(tag);
        m_deepest = std::max(m_deepest, m_open.depth());
    }

    // Opens the rows and sections a cell or row needs inside the latest table, closing the
    // cells, rows or sections it ends. False when no table is open (the tag is then ignored).
    bool clearToTable(int keepBelow)
    {
        const int table = m_open.latestOf({GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE});
        if (m_open.latest(GUMBO_TAG_TABLE) < 0 || table != m_open.latest(GUMBO_TAG_TABLE))
            return false;
        m_open.closeFrom(std::max(table, keepBelow) + 1);
        return true;
    }

    void startTag(int tag, bool selfClosing)
    {
        if (m_open.inForeign()) {
            if (!breaksOutOfForeign(tag)) {
                if (!selfClosing)
                    open(tag);
                return;
            }
            m_open.closeFrom(m_open.foreignRoot());
        }
        if (tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_FRAMESET
            || isVoid(tag))
            return;
        if ((tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) && selfClosing)
            return; // SVG and MathML elements honour a closing slash
        if (holdsText(tag))
            return; // its text holds no elements; it closes with its end tag
        if (closesParagraph(tag))
            m_open.closeFrom(m_open.inScope(m_open.latest(GUMBO_TAG_P), {GUMBO_TAG_BUTTON}));
        if (isHeading(tag) && isHeading(m_open.top()))
            m_open.closeTop();
        switch (tag) {
        case GUMBO_TAG_LI:
            m_open.closeFrom(m_open.inScope(m_open.latest(GUMBO_TAG_LI), {GUMBO_TAG_OL, GUMBO_TAG_UL}));
            break;
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT:
            m_open.closeFrom(m_open.inScope(m_open.latestOf({GUMBO_TAG_DD, GUMBO_TAG_DT})));
            break;
        case GUMBO_TAG_A:
        case GUMBO_TAG_NOBR:
        case GUMBO_TAG_BUTTON:
            m_open.closeFrom(m_open.inScope(m_open.latest(tag)));
            break;
        case GUMBO_TAG_FORM:
            if (m_open.latest(GUMBO_TAG_FORM) >= 0)
                return; // a form inside a form is ignored
            break;
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
            if (m_open.top() == GUMBO_TAG_OPTION || (tag == GUMBO_TAG_OPTGROUP && m_open.top() == GUMBO_TAG_OPTGROUP))
                m_open.closeTop();
            break;
        case GUMBO_TAG_SELECT:
            if (m_open.latest(GUMBO_TAG_SELECT) >= 0) {
                m_open.closeFrom(m_open.latest(GUMBO_TAG_SELECT)); // read as its end tag
                return;
            }
            break;
        case GUMBO_TAG_TABLE:
            // A table met where rows are expected (not inside a cell) ends the open one.
            if (isOneOf(
                    m_open.top(), {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TR}))
                m_open.closeFrom(m_open.latest(GUMBO_TAG_TABLE));
            break;
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
            if (!clearToTable(-1))
                return;
            break;
        case GUMBO_TAG_TR: {
            const int section = m_open.latestOf({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT});
            if (!clearToTable(section))
                return;
            if (!isTableSection(m_open.top()))
                open(GUMBO_TAG_TBODY);
            break;
        }
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH: {
            const int row = m_open.latest(GUMBO_TAG_TR);
            if (!clearToTable(row))
                return;
            if (m_open.top() != GUMBO_TAG_TR) {
                if (!isTableSection(m_open.top()))
                    open(GUMBO_TAG_TBODY);
                open(GUMBO_TAG_TR);
            }
            break;
        }
        default:
            break;
        }
        open(tag);
    }

    void endTag(int tag)
    {
        switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BR:
            return;
        case GUMBO_TAG_P: {
            const int paragraph = m_open.inScope(m_open.latest(GUMBO_TAG_P), {GUMBO_TAG_BUTTON});
            // A </p> with no paragraph open makes an empty one.
            m_elements += paragraph < 0;
            m_open.closeFrom(paragraph);
            return;
        }
        case GUMBO_TAG_LI:
            m_open.closeFrom(m_open.inScope(m_open.latest(GUMBO_TAG_LI), {GUMBO_TAG_OL, GUMBO_TAG_UL}));
            return;
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            m_open.closeFrom(m_open.inScope(m_open.latestHeading()));
            return;
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            m_open.closeFrom(m_open.inTableScope(m_open.latest(tag)));
            return;
        case GUMBO_TAG_FORM:
            if (m_open.top() == GUMBO_TAG_FORM)
                m_open.closeTop();
            return;
        case GUMBO_TAG_SELECT:
            m_open.closeFrom(m_open.latest(GUMBO_TAG_SELECT));
            return;
        default:
            break;
        }
        const int position = m_open.latest(tag);
        if (isSpecial(tag) || m_open.inForeign())
            m_open.closeFrom(m_open.inScope(position));
        else if (position >= m_open.latestSpecial())
            m_open.closeFrom(position); // an ordinary element closes unless a block lies inside it
    }

    const char *m_p;
    const char *m_end;
    int m_limit;
    int m_deepest = 0;
    qint64 m_elements = 0;
    qint64 m_texts = 0;
    OpenElements m_open;
    QHash<QByteArray, int> m_otherTags;
};

} // namespace

namespace HtmlNesting {

Shape scan(const QByteArray &page, int limit)
{
    return Scan(page, limit).run();
}

qint64 Shape::treeBytes() const
{
    return elements * 240 + texts * 224;
}

} // namespace HtmlNesting
