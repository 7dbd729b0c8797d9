#include "HtmlReader.h"

#include "platform/TextCodecs.h"

#include "HtmlNesting.h"
#include "SourceColumns.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdlib>
#include <gumbo.h>
#include <vector>

namespace {

// The character set a page declares in a <meta> element near its start; empty when none is
// declared or the one declared is unknown. Labels that browsers read as Windows-1252 are read so.
QByteArray declaredCharset(const QByteArray &bytes)
{
    static const QRegularExpression meta(QStringLiteral(R"(<meta\b[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9_.:-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(bytes.left(8192));
    const QRegularExpressionMatch match = meta.match(head);
    if (!match.hasMatch())
        return {};
    QByteArray name = match.captured(1).toLatin1().toLower();
    if (name == "iso-8859-1" || name == "latin1" || name == "latin-1" || name == "us-ascii" || name == "ascii"
        || name == "iso8859-1")
        name = "windows-1252";
    if (name == "utf8")
        name = "utf-8";
    // A page saved as UTF-16 cannot name that set in ASCII; a declaration of it is wrong.
    if (name.startsWith("utf-16") || !TextCodecs::isKnown(name))
        return {};
    return name;
}

bool isElement(const GumboNode *node, GumboTag tag)
{
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

QString attributeText(const GumboNode *node, const char *name)
{
    const GumboAttribute *attribute = gumbo_get_attribute(&node->v.element.attributes, name);
    return attribute ? QString::fromUtf8(attribute->value).simplified() : QString();
}

bool breaksLine(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
        return true;
    default:
        return false;
    }
}

// The text a browser shows for a cell. Walked with a stack of its own: a page of deeply nested
// elements must not exhaust the call stack.
QString cellText(const GumboNode *cell)
{
    QString text;
    bool pendingSpace = false;
    bool pendingBreak = false;
    auto add = [&](const QString &piece) {
        for (const QChar c : piece) {
            // No-break spaces count as spaces: office programs fill empty cells with &nbsp;,
            // which must not import as a value.
            if (c.isSpace()) {
                pendingSpace = true;
                continue;
            }
            if (!text.isEmpty()) {
                if (pendingBreak)
                    text.append(QLatin1Char('\n'));
                else if (pendingSpace)
                    text.append(QLatin1Char(' '));
            }
            pendingBreak = pendingSpace = false;
            text.append(c);
        }
    };
    struct Step
    {
        const GumboNode *node;
        unsigned int next;
    };
    std::vector<Step> stack{{cell, 0}};
    while (!stack.empty()) {
        Step &step = stack.back();
        const GumboVector &children = step.node->v.element.children;
        if (step.next >= children.length) {
            if (step.node != cell && breaksLine(step.node->v.element.tag))
                pendingBreak = true;
            stack.pop_back();
            continue;
        }
        const auto *child = static_cast<const GumboNode *>(children.data[step.next++]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            add(QString::fromUtf8(child->v.text.text));
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            if (child->v.element.tag == GUMBO_TAG_BR) {
                pendingBreak = true;
            } else if (child->v.element.tag != GUMBO_TAG_SCRIPT && child->v.element.tag != GUMBO_TAG_STYLE) {
                if (breaksLine(child->v.element.tag))
                    pendingBreak = true;
                stack.push_back({child, 0});
            }
            break;
        default:
            break;
        }
    }
    return text;
}

// The rows of one table: its own <tr> elements, directly or inside <thead>, <tbody>, <tfoot>,
// never those of a table nested in a cell. A cell spanning several columns takes no room for
// the columns it covers (see SpannedRow).
QList<SourceColumns::SpannedRow> tableRows(const GumboNode *table)
{
    QList<SourceColumns::SpannedRow> rows;
    auto addRow = [&rows](const GumboNode *tr) {
        SourceColumns::SpannedRow row;
        const GumboVector &cells = tr->v.element.children;
        for (unsigned int i = 0; i < cells.length; ++i) {
            const auto *cell = static_cast<const GumboNode *>(cells.data[i]);
            if (!isElement(cell, GUMBO_TAG_TD) && !isElement(cell, GUMBO_TAG_TH))
                continue;
            row.add(cellText(cell), qBound(1, attributeText(cell, "colspan").toInt(), 1000));
        }
        // A row without cells holds no record (office programs write them as spacers).
        if (!row.isEmpty())
            rows.append(row);
    };
    const GumboVector &children = table->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (isElement(child, GUMBO_TAG_TR)) {
            addRow(child);
        } else if (isElement(child, GUMBO_TAG_THEAD) || isElement(child, GUMBO_TAG_TBODY)
            || isElement(child, GUMBO_TAG_TFOOT)) {
            const GumboVector &sectionRows = child->v.element.children;
            for (unsigned int j = 0; j < sectionRows.length; ++j) {
                const auto *tr = static_cast<const GumboNode *>(sectionRows.data[j]);
                if (isElement(tr, GUMBO_TAG_TR))
                    addRow(tr);
            }
        }
    }
    return rows;
}

QString tableCaption(const GumboNode *table)
{
    const GumboVector &children = table->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (isElement(child, GUMBO_TAG_CAPTION))
            return cellText(child).simplified();
    }
    const QString summary = attributeText(table, "summary");
    return summary.isEmpty() ? attributeText(table, "id") : summary;
}

// Every <table> of the page, in document order, found without recursion.
std::vector<const GumboNode *> findTables(const GumboNode *root)
{
    std::vector<const GumboNode *> tables;
    std::vector<const GumboNode *> stack{root};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        if (node->v.element.tag == GUMBO_TAG_TABLE)
            tables.push_back(node);
        const GumboVector &children = node->v.element.children;
        for (unsigned int i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(children.data[i - 1]));
    }
    return tables;
}

// The parser's tree, all of whose memory comes from here: every block is linked into one list
// and the whole list is let go at the end. The parser's own clean-up walks the tree by
// recursion, which a deeply nested page turns into a stack overflow; this one never walks it.
class GumboTree
{
public:
    explicit GumboTree(const QByteArray &utf8)
    {
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0;
        options.allocator = &GumboTree::allocate;
        options.deallocator = &GumboTree::release;
        options.userdata = this;
        m_output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    }
    ~GumboTree()
    {
        while (m_blocks.next != &m_blocks) {
            Block *block = m_blocks.next;
            unlink(block);
            std::free(block);
        }
    }
    GumboTree(const GumboTree &) = delete;
    GumboTree &operator=(const GumboTree &) = delete;

    const GumboOutput *output() const { return m_output; }

private:
    // Each block begins with its links; 16 bytes keep what follows aligned as malloc's is.
    struct alignas(16) Block
    {
        Block *previous;
        Block *next;
    };

    static void unlink(Block *block)
    {
        block->previous->next = block->next;
        block->next->previous = block->previous;
    }
    static void *allocate(void *tree, size_t size)
    {
        auto *block = static_cast<Block *>(std::malloc(sizeof(Block) + size));
        if (!block)
            return nullptr;
        Block &head = static_cast<GumboTree *>(tree)->m_blocks;
        block->previous = &head;
        block->next = head.next;
        head.next->previous = block;
        head.next = block;
        return block + 1;
    }
    static void release(void *, void *memory)
    {
        if (!memory)
            return;
        Block *block = static_cast<Block *>(memory) - 1;
        unlink(block);
        std::free(block);
    }

    Block m_blocks{&m_blocks, &m_blocks};
    GumboOutput *m_output = nullptr;
};

} // namespace

bool HtmlReader::open(const SourceOptions &options)
{
    const QString &fileName = options.fileName;
    m_window = RowWindow(options);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(FormatError::Kind::CannotOpen, fileName, file.errorString());
    if (file.size() == 0)
        return fail(FormatError::Kind::Empty, fileName, QStringLiteral("The file is empty."));
    if (file.size() > MaxPageBytes)
        return fail(FormatError::Kind::TooLarge, fileName,
            QStringLiteral("The page is larger than %1 MB.").arg(MaxPageBytes / (1024 * 1024)));
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return fail(FormatError::Kind::CannotOpen, fileName, file.errorString());
    file.close();

    const QByteArray byMark = TextCodecs::detect(bytes.left(4));
    if (bytes.startsWith("\xEF\xBB\xBF") || byMark.startsWith("UTF-16"))
        m_encoding = byMark;
    else if (const QByteArray declared = declaredCharset(bytes); !declared.isEmpty())
        m_encoding = declared;
    else
        m_encoding = TextCodecs::detect(bytes);
    if (!m_encoding.startsWith("UTF-16") && bytes.left(4096).contains('\0'))
        return fail(FormatError::Kind::Malformed, fileName,
            QStringLiteral("The file is not an HTML page (it holds binary data)."));

    // The parser reads UTF-8; other sets are turned into it first, and the file's bytes let go.
    if (m_encoding.toLower() == "utf-8") {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
    } else {
        bytes = TextCodecs::decode(bytes, m_encoding).toUtf8();
    }

    const HtmlNesting::Shape shape = HtmlNesting::scan(bytes, MaxNesting);
    if (shape.deepest > MaxNesting)
        return fail(FormatError::Kind::TooLarge, fileName,
            QStringLiteral("The page nests its elements more than %1 deep; it cannot be read.").arg(MaxNesting));
    if (bytes.size() + shape.treeBytes() > MaxTreeBytes)
        return fail(FormatError::Kind::TooLarge, fileName,
            QStringLiteral("The page holds too many elements to read: they would take more than %1 MB of memory.")
                .arg(MaxTreeBytes / (1024 * 1024)));

    const GumboTree tree(bytes);
    if (!tree.output())
        return fail(FormatError::Kind::Malformed, fileName, QStringLiteral("The page cannot be read."));

    const std::vector<const GumboNode *> tables = findTables(tree.output()->root);
    if (tables.empty())
        return fail(FormatError::Kind::Empty, fileName, QStringLiteral("The page holds no table."));
    qsizetype chosen = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        const QString caption = tableCaption(tables[i]);
        const QString name = caption.isEmpty() ? QStringLiteral("Table %1").arg(i + 1)
                                               : QStringLiteral("Table %1 (%2)").arg(i + 1).arg(caption.left(60));
        m_tableNames.append(name);
        if (!options.table.isEmpty() && name == options.table)
            chosen = qsizetype(i);
    }
    if (!options.table.isEmpty() && m_tableNames.value(chosen) != options.table)
        return fail(
            FormatError::Kind::Malformed, fileName, QStringLiteral("The page has no table \"%1\".").arg(options.table));

    m_rows = tableRows(tables[size_t(chosen)]);
    if (m_rows.isEmpty())
        return fail(FormatError::Kind::Empty, fileName, QStringLiteral("The table holds no rows."));
    const SourceColumns::SpannedRow titles = m_rows.takeFirst();
    qint64 filled = titles.filledExtent();
    for (const SourceColumns::SpannedRow &row : std::as_const(m_rows))
        filled = qMax(filled, row.filledExtent());
    m_titles = SourceColumns::titlesFrom(titles.values(SourceColumns::tableWidth(titles.extent(), filled)));
    return true;
}

bool HtmlReader::readRow(QStringList &values)
{
    return SourceColumns::takeHeldRow(m_rows, m_next, m_window, m_titles.size(), values);
}
