/*
 * Builds a PDF document on top of PdfFile. start() reserves numbers for the page tree and the
 * shared resource dictionary, because every page points at them before they can be written. Each
 * newPage() writes out the page before it. finish() writes the fonts, the resources, the page
 * tree, the catalog and the information dictionary, and PdfFile then adds the trailer.
 */
#include "PdfDocument.h"

PdfDocument::PdfDocument(PdfFile::Sink sink) : m_file(std::move(sink))
{ }

PdfDocument::~PdfDocument() = default;

bool PdfDocument::start(const QSizeF &paper, const Properties &properties)
{
    m_paper = paper;
    m_properties = properties;
    // Every page names these two, which are complete only at the end.
    m_pageTree = m_file.reserve();
    m_resources = m_file.reserve();
    return m_file.start();
}

int PdfDocument::addFont(const QRawFont &font)
{
    // The key tells faces of one family apart. A font that fails the embedding check is cached
    // too, as -1, so the check is not run again for it.
    const QString key = font.familyName() + QLatin1Char('\n') + font.styleName() + QLatin1Char('\n')
        + QString::number(font.weight()) + QLatin1Char('\n') + QString::number(int(font.style()));
    const auto found = m_fontNumbers.constFind(key);
    if (found != m_fontNumbers.cend())
        return *found;
    int number = -1;
    if (PdfFont::embeddable(font)) {
        // The number is the font's index in m_fonts and m_fontObjects, and it becomes the resource
        // name /F<number> in finish().
        number = int(m_fonts.size());
        m_fonts.push_back(std::make_unique<PdfFont>(font));
        m_fontObjects << m_file.reserve();
    }
    m_fontNumbers.insert(key, number);
    return number;
}

bool PdfDocument::endPage()
{
    // Returns true and writes nothing when no page is open, as on the first newPage().
    if (!m_drawing)
        return true;
    m_drawing = false;
    const int content = m_file.reserve();
    const int page = m_file.reserve();
    m_pages << page;
    QByteArray dictionary = "<</Type/Page/Parent " + QByteArray::number(m_pageTree) + " 0 R/Resources "
        + QByteArray::number(m_resources) + " 0 R/MediaBox[0 0 ";
    PdfFile::appendNumber(dictionary, m_paper.width());
    dictionary += ' ';
    PdfFile::appendNumber(dictionary, m_paper.height());
    dictionary += "]/Contents " + QByteArray::number(content) + " 0 R>>";
    return m_file.writeStream(content, {}, m_page.finish()) && m_file.writeObject(page, dictionary);
}

bool PdfDocument::newPage(QPointF origin)
{
    if (!endPage())
        return false;
    // Flips y, because PDF counts from the paper's bottom: a paper 842 high with origin (56, 56)
    // gives (56, 786).
    m_page.begin(QPointF(origin.x(), m_paper.height() - origin.y()));
    m_drawing = true;
    return true;
}

bool PdfDocument::finish()
{
    if (!endPage())
        return false;
    // With no embedded fonts this becomes an empty dictionary, <<>>.
    QByteArray fonts = "<<";
    for (size_t number = 0; number < m_fonts.size(); ++number) {
        if (!m_fonts[number]->write(m_file, m_fontObjects[qsizetype(number)]))
            return false;
        fonts += "/F" + QByteArray::number(qulonglong(number)) + ' ' + QByteArray::number(m_fontObjects[qsizetype(number)]) + " 0 R";
    }
    fonts += ">>";
    if (!m_file.writeObject(m_resources, QByteArray("<</ProcSet[/PDF/Text]/Font" + fonts + ">>")))
        return false;
    QByteArray kids;
    for (const int page : std::as_const(m_pages))
        kids += QByteArray::number(page) + " 0 R ";
    // Drops the trailing space. With no pages the array stays empty and /Count is 0.
    kids.chop(1);
    if (!m_file.writeObject(m_pageTree,
            QByteArray("<</Type/Pages/Kids[" + kids + "]/Count " + QByteArray::number(m_pages.size()) + ">>")))
        return false;
    const int catalog = m_file.reserve();
    const int info = m_file.reserve();
    // The title is always written, an empty one as (). The creator and the date appear only when
    // set.
    QByteArray properties = "<</Title " + PdfFile::textString(m_properties.title);
    if (!m_properties.creator.isEmpty())
        properties += "/Creator " + PdfFile::textString(m_properties.creator);
    if (m_properties.created.isValid())
        properties += "/CreationDate " + PdfFile::date(m_properties.created);
    properties += ">>";
    return m_file.writeObject(catalog, QByteArray("<</Type/Catalog/Pages " + QByteArray::number(m_pageTree) + " 0 R>>"))
        && m_file.writeObject(info, properties) && m_file.finish(catalog, info);
}
