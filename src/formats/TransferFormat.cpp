/*
 * Keeps the one table of format descriptors, filled from builtInFormats on first use and changed
 * only by add, and answers the wizards' questions from it. Lookups walk it in order by id. The
 * import and export lists are the ids that have a place, sorted by it.
 */
#include "TransferFormat.h"

#include <algorithm>
#include <deque>

namespace {

// A deque, so that a descriptor handed out stays where it is when another is added.
std::deque<FormatDescriptor> &registered()
{
    // This is filled once, on the first call from any function here.
    static std::deque<FormatDescriptor> formats = [] {
        const QList<FormatDescriptor> builtIn = TransferFormats::builtInFormats();
        return std::deque<FormatDescriptor>(builtIn.cbegin(), builtIn.cend());
    }();
    return formats;
}

QList<TransferFormat> offered(int FormatDescriptor::*place)
{
    QList<const FormatDescriptor *> listed;
    for (const FormatDescriptor &format : registered()) {
        // Formats with a place of 0 or below are left out, and the stable sort keeps those with
        // equal places in the order they were added.
        if (format.*place > 0)
            listed << &format;
    }
    std::stable_sort(listed.begin(), listed.end(),
        [place](const FormatDescriptor *a, const FormatDescriptor *b) { return a->*place < b->*place; });
    QList<TransferFormat> ids;
    for (const FormatDescriptor *format : std::as_const(listed))
        ids << format->id;
    return ids;
}

} // namespace

namespace TransferFormats {

const FormatDescriptor *find(TransferFormat format)
{
    for (const FormatDescriptor &candidate : registered()) {
        if (candidate.id == format)
            return &candidate;
    }
    return nullptr;
}

const FormatDescriptor &descriptor(TransferFormat format)
{
    static const FormatDescriptor none{};
    const FormatDescriptor *found = find(format);
    Q_ASSERT(found);
    // Without assertions, an unknown id gets a default descriptor rather than a null reference.
    return found ? *found : none;
}

void add(FormatDescriptor format)
{
    for (FormatDescriptor &existing : registered()) {
        if (existing.id == format.id) {
            // The descriptor is replaced in place, so a pointer from find keeps pointing at it and
            // sees the new descriptor.
            existing = std::move(format);
            return;
        }
    }
    registered().push_back(std::move(format));
}

QList<TransferFormat> importFormats()
{
    return offered(&FormatDescriptor::importPlace);
}

QList<TransferFormat> exportFormats()
{
    return offered(&FormatDescriptor::exportPlace);
}

QString title(TransferFormat format)
{
    const FormatDescriptor *found = find(format);
    return found ? found->title : QString();
}

QString filePatterns(TransferFormat format, bool forImport)
{
    const FormatDescriptor *found = find(format);
    if (!found)
        return {};
    if (!forImport || found->moreImportPatterns.isEmpty())
        return found->filePatterns;
    // For example, "*.xls" and "*.xlsx" give "*.xls *.xlsx".
    return found->filePatterns + QLatin1Char(' ') + found->moreImportPatterns;
}

QString exportExtension(TransferFormat format)
{
    const FormatDescriptor *found = find(format);
    return found ? found->extension : QString();
}

} // namespace TransferFormats
